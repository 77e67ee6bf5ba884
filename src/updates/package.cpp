// Download, extraction and swap of the update package.
#include "updates/package.hpp"

#include <archive.h>
#include <archive_entry.h>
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

namespace {

struct ReadArchive {
    archive* a = archive_read_new();
    ~ReadArchive() { archive_read_free(a); }
};
struct WriteDisk {
    archive* a = archive_write_disk_new();
    ~WriteDisk() { archive_write_free(a); }
};

// The entry's path below the package root, or nothing for the root itself.
std::optional<fs::path> relative_entry(const std::string& name) {
    if (name.empty()) throw Error("a package entry has no name");
    return platform::archive_entry_path(name, "package entry");
}

}  // namespace

void extract_package(const fs::path& archive_path, const fs::path& dest,
                     const ExtractLimits& limits) {
    ReadArchive in;
    archive_read_support_filter_gzip(in.a);
    archive_read_support_format_tar(in.a);
    if (archive_read_open_filename(in.a, archive_path.c_str(), 64 * 1024) != ARCHIVE_OK)
        throw Error(std::string("open the package: ") + archive_error_string(in.a));
    WriteDisk out;
    archive_write_disk_set_options(
        out.a, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                   ARCHIVE_EXTRACT_NO_OVERWRITE | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME);
    // Entry names are checked below (relative, no ".."), then written by absolute paths under the
    // resolved root, so that the link check never trips over a linked parent of the root.
    std::error_code ec;
    const auto root = fs::canonical(dest, ec);
    if (ec) throw Error("open " + dest.string() + ": " + ec.message());
    std::size_t entries = 0;
    std::uint64_t expanded = 0;
    archive_entry* e = nullptr;
    for (;;) {
        int r = archive_read_next_header(in.a, &e);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            throw Error(std::string("read the package: ") + archive_error_string(in.a));
        if (++entries > limits.max_entries) throw Error("the package holds too many entries");
        const char* raw = archive_entry_pathname(e);
        const std::string name = raw ? raw : "";
        auto rel = relative_entry(name);
        if (!rel) continue;
        auto type = archive_entry_filetype(e);
        if (archive_entry_hardlink(e) || type == AE_IFLNK)
            throw Error("the package entry " + name + " is a link");
        if (type != AE_IFREG && type != AE_IFDIR)
            throw Error("the package entry " + name + " is neither a file nor a folder");
        if (type == AE_IFREG) {
            auto size = archive_entry_size(e);
            expanded += size > 0 ? static_cast<std::uint64_t>(size) : 0;
            if (expanded > limits.max_expanded_bytes)
                throw Error("the package expands beyond " +
                            std::to_string(limits.max_expanded_bytes) + " bytes");
        }
        archive_entry_set_pathname(e, (root / *rel).c_str());
        archive_entry_set_perm(e, archive_entry_perm(e) & 0755);
        if (archive_write_header(out.a, e) != ARCHIVE_OK)
            throw Error("extract " + name + ": " + archive_error_string(out.a));
        if (type == AE_IFREG) {
            std::uint64_t written = 0;
            const void* buf;
            size_t size;
            la_int64_t offset;
            for (;;) {
                r = archive_read_data_block(in.a, &buf, &size, &offset);
                if (r == ARCHIVE_EOF) break;
                if (r != ARCHIVE_OK)
                    throw Error("read " + name + ": " + archive_error_string(in.a));
                // The header's size is what the cap counted; the data must not outgrow it.
                written += size;
                if (written >
                    static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(e), 0)))
                    throw Error("the package entry " + name + " is longer than it says");
                if (archive_write_data_block(out.a, buf, size, offset) != ARCHIVE_OK)
                    throw Error("write " + name + ": " + archive_error_string(out.a));
            }
        }
        if (archive_write_finish_entry(out.a) != ARCHIVE_OK)
            throw Error("extract " + name + ": " + archive_error_string(out.a));
    }
    if (archive_write_close(out.a) != ARCHIVE_OK)
        throw Error(std::string("finish the extraction: ") + archive_error_string(out.a));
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
