// Download, extraction and swap of the update package.
#include "updates/package.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "core/http_status.hpp"
#include "core/ids.hpp"
#include "platform/archive.hpp"
#include "platform/fs.hpp"

namespace halvo::updates {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) {
    return std::strerror(err);
}

std::string duration_text(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

// Resolves a Location header against the URL it came from.
std::string resolve_location(const std::string& base, const std::string& location) {
    CURLU* u = curl_url();
    if (!u) throw Error("out of memory");
    std::string out;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        char* full = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) out = full;
        curl_free(full);
    }
    curl_url_cleanup(u);
    if (out.empty()) throw Error("the package download was redirected to an invalid address");
    return out;
}

// Cancels the transfer's token when no byte has arrived for the stall limit.
class StallWatch {
  public:
    StallWatch(CancellationToken token, std::chrono::milliseconds limit)
        : token_(std::move(token)), limit_(limit), last_(std::chrono::steady_clock::now()) {
        thread_ = std::thread([this] { run(); });
    }
    ~StallWatch() {
        {
            std::lock_guard lk(mu_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void progress() {
        std::lock_guard lk(mu_);
        last_ = std::chrono::steady_clock::now();
    }
    bool stalled() {
        std::lock_guard lk(mu_);
        return stalled_;
    }

  private:
    void run() {
        std::unique_lock lk(mu_);
        while (!done_) {
            auto slice =
                std::min<std::chrono::milliseconds>(limit_, std::chrono::milliseconds(250));
            cv_.wait_for(lk, slice);
            if (done_) return;
            if (std::chrono::steady_clock::now() - last_ >= limit_) {
                stalled_ = true;
                token_.cancel();
                return;
            }
        }
    }
    CancellationToken token_;
    std::chrono::milliseconds limit_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::chrono::steady_clock::time_point last_;
    bool done_ = false;
    bool stalled_ = false;
    std::thread thread_;
};

class FileSink {
  public:
    explicit FileSink(const fs::path& path) : path_(path) {
        fd_ = platform::UniqueFd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd_) throw Error("create " + path.string() + ": " + errno_text(errno));
    }
    ~FileSink() {
        if (!kept_) ::unlink(path_.c_str());
    }
    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            auto n = ::write(fd_.get(), bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    void finish() {
        if (::fsync(fd_.get()) != 0 || ::close(fd_.release()) != 0)
            throw Error("write " + path_.string() + ": " + errno_text(errno));
        kept_ = true;
    }
    int error() const { return error_; }

  private:
    fs::path path_;
    platform::UniqueFd fd_;
    int error_ = 0;
    bool kept_ = false;
};

}  // namespace

DownloadedFile download_to_file(const http::Client& client, const std::string& url,
                                const fs::path& dest, const DownloadLimits& limits,
                                const CancellationToken& token) {
    FileSink sink(dest);
    std::string current = url;
    for (int hop = 0;; ++hop) {
        hash::Sha256 sha;
        Blake2bStream blake;
        std::uint64_t received = 0;
        bool too_large = false, write_failed = false;
        auto transfer_token = token.child();
        StallWatch watch(transfer_token, limits.stall_limit);
        http::Request req;
        req.url = current;
        req.on_head = [&](const http::Response& head) {
            if (head.status < 200 || head.status > 299) return false;
            if (auto length = head.header("Content-Length")) {
                std::uint64_t n = 0;
                try {
                    n = std::stoull(*length);
                } catch (const std::exception&) {
                    return true;
                }
                if (n > limits.max_bytes) {
                    too_large = true;
                    return false;
                }
            }
            return true;
        };
        req.on_body = [&](std::string_view chunk) {
            watch.progress();
            received += chunk.size();
            if (received > limits.max_bytes) {
                too_large = true;
                return false;
            }
            sha.update(chunk);
            blake.update(chunk);
            if (!sink.write(chunk)) {
                write_failed = true;
                return false;
            }
            return true;
        };
        http::Response resp;
        try {
            resp = client.send(req, http::CallLimits{.token = transfer_token});
        } catch (const http::HttpError& e) {
            if (e.kind() == http::HttpError::Kind::cancelled && watch.stalled())
                throw Error("the package download stalled: no data for " +
                            duration_text(limits.stall_limit));
            throw Error(std::string("the package download failed: ") + e.what());
        }
        if (too_large)
            throw Error("the package is larger than " + std::to_string(limits.max_bytes) +
                        " bytes");
        if (write_failed) throw Error("write " + dest.string() + ": " + errno_text(sink.error()));
        if (resp.status >= 300 && resp.status <= 399 && resp.status != 304) {
            auto location = resp.header("Location");
            if (!location) throw Error("the package download was redirected without a Location");
            if (hop >= limits.max_redirects)
                throw Error("the package download was redirected too many times");
            current = resolve_location(current, *location);
            continue;
        }
        if (resp.status < 200 || resp.status > 299)
            throw Error("the package download failed: HTTP " + http_status_text(resp.status));
        if (received == 0) throw Error("the package download was empty");
        sink.finish();
        return DownloadedFile{dest, received, sha.hex_digest(), blake.finish()};
    }
}

void extract_package(const fs::path& archive_path, const fs::path& dest,
                     const ExtractLimits& limits) {
    platform::ExtractOptions options;
    options.noun = "package";
    options.max_entries = limits.max_entries;
    options.max_expanded_bytes = limits.max_expanded_bytes;
    platform::extract_tar_gz_file(archive_path, dest, options);
}

void swap_into_place(const fs::path& staged, const fs::path& installed) {
    if (::syscall(SYS_renameat2, AT_FDCWD, staged.c_str(), AT_FDCWD, installed.c_str(),
                  RENAME_EXCHANGE) == 0)
        return;
    int err = errno;
    if (err != EINVAL && err != ENOSYS)
        throw Error("swap " + staged.string() + " into " + installed.string() + ": " +
                    errno_text(err));
    // File systems without an atomic exchange: two renames, undone when the second fails.
    auto aside = staged.parent_path() / (staged.filename().string() + ".previous");
    if (::rename(installed.c_str(), aside.c_str()) != 0)
        throw Error("move " + installed.string() + " aside: " + errno_text(errno));
    if (::rename(staged.c_str(), installed.c_str()) != 0) {
        err = errno;
        ::rename(aside.c_str(), installed.c_str());
        throw Error("move the update into " + installed.string() + ": " + errno_text(err));
    }
    if (::rename(aside.c_str(), staged.c_str()) != 0) {
        // The update is in place; the old tree stays beside it under its aside name.
    }
}

}  // namespace halvo::updates
