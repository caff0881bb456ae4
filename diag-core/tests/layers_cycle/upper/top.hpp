#pragma once
#include "fixture/lower/base.hpp"
