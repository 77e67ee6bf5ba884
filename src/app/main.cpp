// The process entry point.
#include "app/startup.hpp"

int main(int argc, char** argv) { return halvo::app::run_main(argc, argv); }
