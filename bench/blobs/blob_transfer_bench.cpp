// Blob transfers against the loopback cloud and object-storage fakes: upload_blob and fetch_blob of
// 100 MiB and 1 GiB files, beside the floor of the same bytes moved by `curl -T` / `curl -o` plus
// `sha256sum`, with the peak resident memory of each side.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blobs/download.hpp"
#include "blobs/upload.hpp"
#include "cloud/session.hpp"
#include "core/hash.hpp"
#include "fakes/cloud/blob_routes.hpp"
#include "session/store.hpp"
#include "support/figure.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;
using namespace halvo;
using Clock = std::chrono::steady_clock;

namespace {

double secs_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Peak resident memory since the last reset, in MiB (VmHWM; writing 5 to clear_refs resets it).
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peak_mib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
double children_peak_mib() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void sh(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::exit(1);
    }
}

void make_file(const fs::path& p, std::uint64_t bytes) {
    std::ofstream out(p, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (std::uint64_t done = 0; done < bytes; done += block.size()) {
        for (auto& c : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = static_cast<char>(x);
        }
        out.write(block.data(), static_cast<std::streamsize>(
                                    std::min<std::uint64_t>(block.size(), bytes - done)));
    }
}

}  // namespace

int main() {
    test::TempDir dir("halvo-blob-bench");
    test::ScopedEnv env;
    test::use_private_credential_vault(env, dir.path());
    env.set("HALVO_UNSAFE_ENV", "1");
    env.set("HALVO_SESSION_STORE", std::nullopt);
    fakes::FakeCloud cloud;
    fakes::FakeObjectStore store;
    fakes::BlobRoutes routes(cloud, store);
    env.set("CLOUD_URL", cloud.base_url());
    cloud::StoredSessionAccess access;
    session::session_store(std::nullopt)
        ->save({test::make_jwt(R"({"org_id":"org_bench"})"), "r", {"user_1", "a@x", {}, {}}});

    const auto space_id = *Uuid::parse("0190c5a4-1a2b-4c3d-8e9f-a0b1c2d3e4f1");
    const fs::path space = dir.path() / "space";
    fs::create_directories(space / ".git");
    blobs::SyncProgress progress;

    for (std::uint64_t mib : {100ull, 1024ull}) {
        const std::uint64_t size = mib << 20;
        const std::string label = mib == 1024 ? "1 GiB" : std::to_string(mib) + " MiB";
        const fs::path file = space / "big.bin";
        make_file(file, size);
        const auto sha = hash::sha256_file_hex(file);

        // Ours: upload (hash, presign, streamed PUT), then fetch into a pointer path.
        store.remove(sha);
        reset_peak();
        auto t0 = Clock::now();
        if (!blobs::upload_blob(access, space_id, file, sha, progress)) std::exit(1);
        double up = secs_since(t0);
        double up_peak = peak_mib();
        std::ofstream(space / "back.bin") << watcher::blob_pointer_text({sha, size});
        reset_peak();
        t0 = Clock::now();
        blobs::fetch_blob(access, space_id, space, "back.bin", {sha, size}, progress);
        double down = secs_since(t0);
        double down_peak = peak_mib();
        if (hash::sha256_file_hex(space / "back.bin") != sha) std::exit(1);
        fs::remove(space / "back.bin");

        // The floor: the same bytes through curl, hashed by sha256sum.
        store.remove(sha);
        t0 = Clock::now();
        sh("sha256sum '" + file.string() + "' >/dev/null && curl -sf -T '" + file.string() +
           "' -H 'Expect:' '" + store.presign_put(sha) + "' >/dev/null");
        double base_up = secs_since(t0);
        t0 = Clock::now();
        sh("curl -sf -o '" + (space / "curl.bin").string() + "' '" + store.presign_get(sha) +
           "' && sha256sum '" + (space / "curl.bin").string() + "' >/dev/null");
        double base_down = secs_since(t0);
        double curl_peak = children_peak_mib();
        fs::remove(space / "curl.bin");

        double mb = static_cast<double>(size) / 1e6;
        std::printf(
            "%s: upload %.2f s (floor %.2f s), fetch %.2f s (floor %.2f s); peak RSS upload "
            "%.1f MiB, fetch %.1f MiB, curl %.1f MiB\n",
            label.c_str(), up, base_up, down, base_down, up_peak, down_peak, curl_peak);
        bench::print_figure("blob upload " + label + " (vs curl -T + sha256sum)", mb / up,
                            mb / base_up, "MB/s", 0.5, bench::Better::higher);
        bench::print_figure("blob fetch " + label + " (vs curl -o + sha256sum)", mb / down,
                            mb / base_down, "MB/s", 0.5, bench::Better::higher);
        bench::print_limit_figure("blob round trip " + label + " peak resident memory",
                                  std::max(up_peak, down_peak), 64, "MiB");
        fs::remove(file);
    }
    return 0;
}
