// A folder tree whose two folders include each other: the layer check must refuse it.
#pragma once
#include "fixture/upper/top.hpp"
