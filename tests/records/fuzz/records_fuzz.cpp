// libFuzzer entry over the record readers (built by scripts/fuzz-records with clang).
#include "../fuzz_one.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    halvo::records::fuzzing::fuzz_one(data, size);
    return 0;
}
