// A loopback fake of S3-compatible object storage reached through presigned URLs: PUT and GET of
// objects kept on disk (so a 1 GiB body never sits in memory), query-signed URLs, the SHA-256
// checksum header, and scripted faults (status, dropped connection, wrong bytes, slow or stalled
// bodies), with a log of every request.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvo::fakes {

// What the store does to the next request for one key (each fault is used once, in order).
struct StoreFault {
    enum class Kind {
        status,         // answer `status` without reading or sending a body
        drop_mid_body,  // GET: send half the body, then close; PUT: read half, then close
        wrong_bytes,    // GET: the object's length, but the first byte flipped
        slow,           // send or read the body in pieces of `piece` bytes, `gap` apart
        stall,          // GET: send `piece` bytes, then nothing until the store stops
        hold,           // read or send `piece` bytes, then wait for release() (or the stop)
    };
    Kind kind = Kind::status;
    int status = 500;
    std::size_t piece = 4096;
    std::chrono::milliseconds gap{0};

    static StoreFault answer(int status);
    static StoreFault dropped();
    static StoreFault corrupt();
    static StoreFault slowly(std::size_t piece, std::chrono::milliseconds gap);
    static StoreFault stalled(std::size_t after_bytes);
    static StoreFault held(std::size_t after_bytes);
};

struct StoreRequest {
    std::string method;
    std::string target;  // path with query, as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::uint64_t body_bytes = 0;  // bytes of a PUT body read
    int status = 0;                // what the store answered
    std::optional<std::string> header(const std::string& name) const;
};

class FakeObjectStore {
  public:
    // Listens on 127.0.0.1 at a port the OS chooses; objects live in a private temporary folder.
    FakeObjectStore();
    ~FakeObjectStore();
    FakeObjectStore(const FakeObjectStore&) = delete;
    FakeObjectStore& operator=(const FakeObjectStore&) = delete;

    std::string base_url() const;

    // Presigned URLs for an object key, valid for `ttl` (a URL past its expiry answers 403).
    std::string presign_put(const std::string& key,
                            std::chrono::seconds ttl = std::chrono::seconds(900)) const;
    std::string presign_get(const std::string& key,
                            std::chrono::seconds ttl = std::chrono::seconds(900)) const;

    // GET bodies go out in chunked encoding instead of with a Content-Length.
    void set_chunked(bool chunked);
    // Faults for the next requests of `key` with `method` ("PUT" or "GET"), used once each.
    void fail_next(const std::string& method, const std::string& key, StoreFault fault);

    // A held PUT: blocks until one has read its first bytes and waits; then lets it go on.
    void wait_until_held();
    void release();

    bool has(const std::string& key) const;
    std::optional<std::uint64_t> size_of(const std::string& key) const;
    // The object's bytes (small objects in tests) and its file.
    std::optional<std::string> bytes_of(const std::string& key) const;
    std::filesystem::path file_of(const std::string& key) const;
    // Puts an object directly (as another machine's upload would).
    void put(const std::string& key, const std::string& bytes);
    void put_file(const std::string& key, const std::filesystem::path& from);
    void remove(const std::string& key);

    std::vector<StoreRequest> requests() const;
    std::size_t count(const std::string& method) const;
    void clear_log();

    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace halvo::fakes
