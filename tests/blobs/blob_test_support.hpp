// What the blob tests share: a signed-in process whose cloud is the fake with its blob routes over
// the object-storage fake, a Space folder, and small file helpers.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "blobs/park_cache.hpp"
#include "blobs/report.hpp"
#include "core/hash.hpp"
#include "fakes/cloud/blob_routes.hpp"
#include "fakes/cloud/signed_in.hpp"

namespace halvo::test {

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string pointer_text(const std::string& bytes) {
    return watcher::blob_pointer_text({hash::sha256_hex(bytes), bytes.size()});
}

struct BlobWorld : fakes::SignedInCloud {
    BlobWorld() : SignedInCloud("org_a"), routes(fake, store) {
        blobs::forget_blob_reports();
        std::filesystem::create_directories(space / ".git");
    }
    ~BlobWorld() { blobs::forget_blob_reports(); }

    fakes::FakeObjectStore store;
    fakes::BlobRoutes routes;
    TempDir space_dir{"halvo-space"};
    std::filesystem::path space = space_dir.path();
    Uuid space_id = *Uuid::parse("0190c5a4-1a2b-4c3d-8e9f-a0b1c2d3e4f1");
    std::string route(const std::string& leaf) const {
        return "/blobs/" + space_id.hyphenated() + "/" + leaf;
    }
};

}  // namespace halvo::test
