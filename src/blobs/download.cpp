// fetch_blob: the link guard before every step that places bytes, a cache restore shared between
// concurrent runs through a count of guests per entry, and a download streamed chunk by chunk into
// a temporary file of the cache folder (one volume with the target, so the final rename is atomic).
#include "blobs/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "blobs/report.hpp"
#include "blobs/space_path.hpp"
#include "blobs/transfer.hpp"
#include "cloud/call.hpp"
#include "cloud/request.hpp"
#include "core/record.hpp"
#include "http/client.hpp"

namespace halvo::blobs {
namespace fs = std::filesystem;

struct PresignDownloadReq {
    std::string sha256;
};
HALVO_RECORD(PresignDownloadReq, HALVO_F("sha256", sha256))
struct PresignDownloadResp {
    std::string url;
};
HALVO_RECORD(PresignDownloadResp, HALVO_F("url", url))

namespace {

std::mutex guests_mu;
std::map<std::string, int>& guests() {
    static std::map<std::string, int> m;
    return m;
}

// The target holds something other than a pointer (bytes the user wrote always win).
bool holds_local_bytes(const fs::path& target) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(target, ec))) return false;
    return !watcher::read_blob_pointer_file(target).has_value();
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

void make_parents(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    if (ec) throw Error(ec.message());
}

enum class Restore { placed, local_won, unusable };

Restore restore_from_cache(const fs::path& space, const fs::path& target, const fs::path& entry,
                           const BlobPointer& pointer) {
    std::error_code ec;
    if (!fs::exists(entry, ec)) return Restore::unusable;
    try {
        if (hash_file_at(entry).first != pointer.sha256) {
            remove_quietly(entry);
            return Restore::unusable;
        }
    } catch (const std::exception&) {
        remove_quietly(entry);
        return Restore::unusable;
    }
    check_space_path(space, target);
    make_parents(target);
    auto tmp = blob_cache_temp_path(space, pointer.sha256);
    try {
        fs::copy_file(entry, tmp, fs::copy_options::overwrite_existing);
        check_space_path(space, target);
        if (holds_local_bytes(target)) {
            remove_quietly(tmp);
            return Restore::local_won;
        }
        fs::rename(tmp, target);
        return Restore::placed;
    } catch (const Error& e) {
        remove_quietly(tmp);
        if (space_path_error(e)) throw;
        return Restore::unusable;
    } catch (const std::exception&) {
        remove_quietly(tmp);
        return Restore::unusable;
    }
}

}  // namespace

void fetch_blob(cloud::SessionAccess& access, const Uuid& space, const fs::path& space_folder,
                const std::string& rel_path, const BlobPointer& pointer,
                const SyncProgress& progress, const CancellationToken& token) {
    const fs::path target = space_folder / rel_path;
    check_space_path(space_folder, target);
    if (holds_local_bytes(target)) return;

    // The cache restore, counted as a guest of the entry so a concurrent run's copy survives.
    const fs::path entry = blob_cache_entry(space_folder, pointer.sha256);
    {
        std::lock_guard lk(guests_mu);
        ++guests()[entry.string()];
    }
    Restore outcome = Restore::unusable;
    std::exception_ptr failure;
    try {
        outcome = restore_from_cache(space_folder, target, entry, pointer);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lk(guests_mu);
        if (--guests()[entry.string()] == 0) {
            guests().erase(entry.string());
            if (outcome == Restore::placed) remove_quietly(entry);
        }
    }
    if (failure) std::rethrow_exception(failure);
    if (outcome != Restore::unusable) return;

    cloud::CallOptions options;
    options.token = token;
    auto presign = cloud::cloud_call<PresignDownloadResp>(
        access, "POST", "/blobs/" + space.hyphenated() + "/downloads",
        PresignDownloadReq{pointer.sha256}, options);

    auto tmp = blob_cache_temp_path(space_folder, pointer.sha256);
    make_parents(tmp);
    int fd = -1;
    int write_errno = 0;
    std::uint64_t received = 0;
    bool oversize = false;
    http::Request req;
    req.method = "GET";
    req.url = presign.url;
    req.stall_bytes_per_sec = transfer_limits().stall_bytes_per_sec;
    req.stall_window = transfer_limits().stall_window;
    req.on_head = [&](const http::Response& head) {
        if (head.status < 200 || head.status > 299) return false;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) write_errno = errno;
        return fd >= 0;
    };
    req.on_body = [&](std::string_view chunk) {
        received += chunk.size();
        // A blob of known size never needs more: stop reading a store that sends on and on.
        if (pointer.size != 0 && received > pointer.size) {
            oversize = true;
            return false;
        }
        for (std::size_t off = 0; off < chunk.size();) {
            ssize_t w = ::write(fd, chunk.data() + off, chunk.size() - off);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                write_errno = errno ? errno : EIO;
                return false;
            }
            off += static_cast<std::size_t>(w);
        }
        progress.tick();
        return true;
    };
    http::CallLimits limits;
    limits.token = token;
    http::Response resp;
    try {
        resp = cloud::shared_http_client().send(req, limits);
    } catch (const http::HttpError& e) {
        if (fd >= 0) ::close(fd);
        remove_quietly(tmp);
        if (e.abandoned()) throw;
        throw Error(e.what()).context("GET blob from R2");
    }
    if (resp.status < 200 || resp.status > 299) {
        if (fd >= 0) ::close(fd);
        remove_quietly(tmp);
        throw make_r2_status_error({"download", static_cast<std::uint16_t>(resp.status)});
    }
    if (write_errno != 0) {
        if (fd >= 0) ::close(fd);
        remove_quietly(tmp);
        throw Error(std::strerror(write_errno));
    }
    if (fd < 0) fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool flushed = fd >= 0 && ::fsync(fd) == 0;
    int flush_errno = errno;
    if (fd >= 0) ::close(fd);
    if (!flushed) {
        remove_quietly(tmp);
        throw Error(std::strerror(flush_errno));
    }

    std::pair<std::string, std::uint64_t> got;
    try {
        got = hash_file_at(tmp);
    } catch (...) {
        remove_quietly(tmp);
        throw;
    }
    bool good = !oversize && got.first == pointer.sha256 &&
                (pointer.size == 0 || got.second == pointer.size);
    if (!good) {
        remove_quietly(tmp);
        blob_report(access, space, pointer.sha256);
        throw Error("blob " + pointer.sha256 +
                    " arrived corrupt (sha/size mismatch); reported for repair, retrying");
    }

    try {
        check_space_path(space_folder, target);
    } catch (const Error&) {
        park_lost_download(space_folder, tmp, pointer.sha256, "a link appeared on the way",
                           rel_path);
        throw;
    }
    make_parents(target);
    if (holds_local_bytes(target)) {
        park_lost_download(space_folder, tmp, pointer.sha256, "fresh local bytes", rel_path);
        return;
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) throw Error(ec.message());
}

}  // namespace halvo::blobs
