/*
 * Program entry point: passes the arguments to run_application and returns its exit status.
 */
#include "app/shell/run_application.hpp"

int main(int argc, char** argv) { return karvelo::run_application(argc, argv); }
