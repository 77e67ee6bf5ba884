// Blob upload: presign through the authorised cloud call, then a PUT whose body is pulled from the
// file 4 KiB at a time, hashed as it goes, with no bearer token and a stall limit in place of a
// time-out.
#include "blobs/upload.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "blobs/park_cache.hpp"
#include "blobs/transfer.hpp"
#include "cloud/call.hpp"
#include "cloud/request.hpp"
#include "core/hash.hpp"
#include "core/record.hpp"
#include "core/text.hpp"
#include "health/health.hpp"
#include "http/client.hpp"

namespace halvo::blobs {

struct PresignUploadReq {
    std::string sha256;
    std::uint64_t size = 0;
    bool checksum = false;
};
HALVO_RECORD(PresignUploadReq, HALVO_F("sha256", sha256), HALVO_F("size", size),
             HALVO_F("checksum", checksum))

struct PresignUploadResp {
    std::optional<std::string> url;
    bool exists = false;
    bool checksum = false;
};
HALVO_RECORD(PresignUploadResp, HALVO_F("url", url).dflt(), HALVO_F("exists", exists),
             HALVO_F("checksum", checksum).dflt())

namespace {

constexpr std::size_t kPutPiece = 4096;

struct Backoff {
    std::uint64_t failures = 0;
    std::chrono::steady_clock::time_point next_allowed;
};
std::mutex backoff_mu;
std::map<std::pair<std::string, std::string>, Backoff>& backoff_table() {
    static std::map<std::pair<std::string, std::string>, Backoff> table;
    return table;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<std::string> checksum_header_value(const std::string& sha256) {
    if (sha256.size() != 64) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < 64; i += 2) {
        int hi = hex_value(sha256[i]), lo = hex_value(sha256[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return text::base64_encode(bytes);
}

bool upload_blob(cloud::SessionAccess& access, const Uuid& space, const std::filesystem::path& file,
                 const std::string& sha256, const SyncProgress& progress,
                 const CancellationToken& token) {
    auto [digest, size] = hash_file_at(file);
    if (digest != sha256) return false;
    auto checksum = checksum_header_value(sha256);

    cloud::CallOptions options;
    options.token = token;
    auto answer = cloud::cloud_call<PresignUploadResp>(
        access, "POST", "/blobs/" + space.hyphenated() + "/uploads",
        PresignUploadReq{sha256, size, checksum.has_value()}, options);
    if (answer.exists) return true;
    if (!answer.url) throw Error("presign returned neither url nor exists");

    Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) throw Error(std::strerror(errno));

    hash::Sha256 resent;
    std::uint64_t sent = 0;
    http::Request req;
    req.method = "PUT";
    req.url = *answer.url;
    req.headers.push_back({"Content-Type", "application/octet-stream"});
    if (answer.checksum && checksum) req.headers.push_back({"x-amz-checksum-sha256", *checksum});
    req.body_source_size = size;
    req.body_source = [&](char* buf, std::size_t max) -> std::size_t {
        if (sent == size) return 0;
        auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>({max, kPutPiece, size - sent}));
        ssize_t n;
        do n = ::read(in.fd, buf, want);
        while (n < 0 && errno == EINTR);
        if (n < 0) throw Error(std::strerror(errno));
        progress.tick();
        if (n == 0) throw Error("the file changed while it was uploaded (" + file.string() + ")");
        resent.update(std::string_view(buf, static_cast<std::size_t>(n)));
        sent += static_cast<std::uint64_t>(n);
        // Checked before the last piece leaves, so a store never completes a body of other bytes.
        if (sent == size && resent.hex_digest() != sha256)
            throw Error("the file changed while it was uploaded (" + file.string() + ")");
        return static_cast<std::size_t>(n);
    };
    req.stall_bytes_per_sec = transfer_limits().stall_bytes_per_sec;
    req.stall_window = transfer_limits().stall_window;
    http::CallLimits limits;
    limits.token = token;
    http::Response resp;
    try {
        resp = cloud::shared_http_client().send(req, limits);
    } catch (const http::HttpError& e) {
        if (e.abandoned()) throw;
        health::record_health_signal("blob_upload_failed", std::nullopt,
                                     {{"http_status", 0}, {"transport", true}});
        throw Error(e.what()).context("PUT blob to R2");
    }
    if (resp.status >= 200 && resp.status <= 299) return true;
    health::record_health_signal("blob_upload_failed", std::nullopt,
                                 {{"http_status", resp.status}, {"transport", false}});
    throw make_r2_status_error({"upload", static_cast<std::uint16_t>(resp.status)});
}

void note_upload_failure(const Uuid& space, const std::string& sha256,
                         std::chrono::steady_clock::time_point now) {
    static constexpr std::array<std::chrono::seconds, 5> kSchedule = {
        std::chrono::seconds(60), std::chrono::seconds(300), std::chrono::seconds(900),
        std::chrono::seconds(1800), std::chrono::seconds(3600)};
    std::lock_guard lk(backoff_mu);
    auto [it, fresh] = backoff_table().try_emplace({space.hyphenated(), sha256});
    if (fresh) it->second.next_allowed = now;
    it->second.next_allowed = now + kSchedule[std::min<std::uint64_t>(it->second.failures, 4)];
    ++it->second.failures;
}

bool upload_allowed_now(const Uuid& space, const std::string& sha256,
                        std::chrono::steady_clock::time_point now) {
    std::lock_guard lk(backoff_mu);
    auto it = backoff_table().find({space.hyphenated(), sha256});
    return it == backoff_table().end() || now >= it->second.next_allowed;
}

void clear_upload_backoff(const Uuid& space, const std::string& sha256) {
    std::lock_guard lk(backoff_mu);
    backoff_table().erase({space.hyphenated(), sha256});
}

}  // namespace halvo::blobs
