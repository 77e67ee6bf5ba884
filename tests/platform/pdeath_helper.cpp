// Test helper: starts a long sleep through the spawner, writes its pid to argv[1] and waits.
#include <fstream>
#include <thread>

#include "platform/process.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto child = halvo::platform::spawn({.program = "/bin/sleep", .args = {"60"}});
    {
        std::ofstream out(argv[1]);
        out << child.pid() << "\n";
    }
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}
