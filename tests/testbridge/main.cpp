// The application with the test-only loopback bridge: the same start-up, one transport more.
#include "app/startup.hpp"
#include "testbridge/loopback_bridge.hpp"

int main(int argc, char** argv) {
    halvo::testbridge::install();
    return halvo::app::run_main(argc, argv);
}
