// The object-storage fake behaves like a real store where the blob code relies on it: the query
// signature is the only credential, the checksum header is checked against the body, 100-continue
// is answered before the body, and faults are played once each.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/hash.hpp"
#include "core/text.hpp"
#include "fakes/object_store/fake_object_store.hpp"
#include "http/client.hpp"

using namespace halvo;
using fakes::FakeObjectStore;
using fakes::StoreFault;

namespace {

const std::string kKey(64, 'a');

http::Response put(const std::string& url, const std::string& body,
                   std::vector<http::Header> headers = {}) {
    http::Client client;
    http::Request req;
    req.method = "PUT";
    req.url = url;
    req.body = body;
    req.headers = std::move(headers);
    return client.send(req);
}

http::Response get(const std::string& url) {
    http::Client client;
    http::Request req;
    req.url = url;
    return client.send(req);
}

std::string checksum_of(const std::string& body) {
    auto hex = hash::sha256_hex(body);
    std::string raw;
    for (std::size_t i = 0; i < 64; i += 2)
        raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return text::base64_encode(raw);
}

// One raw exchange, so the test controls when the body is sent.
std::string raw_exchange(const FakeObjectStore& store, const std::string& url,
                         const std::string& head_extra, const std::string& body,
                         std::string* interim) {
    auto port = std::stoi(store.base_url().substr(store.base_url().rfind(':') + 1));
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    auto target = url.substr(url.find('/', 8));
    std::string head = "PUT " + target +
                       " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\n" + head_extra + "\r\n";
    ::send(fd, head.data(), head.size(), 0);
    char buf[4096];
    auto n = ::recv(fd, buf, sizeof buf, 0);
    *interim = std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    std::string rest;
    if (interim->rfind("HTTP/1.1 100", 0) == 0) {
        ::send(fd, body.data(), body.size(), 0);
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            rest.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return rest;
}

}  // namespace

TEST(ObjectStoreFake, SignedUrlsAreTheOnlyCredential) {
    FakeObjectStore store;
    auto url = store.presign_put(kKey);
    // A tampered signature, a URL for another method, and an expired URL are refused.
    auto tampered = url.substr(0, url.size() - 1) + (url.back() == '0' ? "1" : "0");
    EXPECT_EQ(put(tampered, "x").status, 403);
    EXPECT_EQ(put(store.presign_get(kKey), "x").status, 403);
    EXPECT_EQ(put(store.presign_put(kKey, std::chrono::seconds(-5)), "x").status, 403);
    // A bearer header beside the query signature is refused as a second mechanism.
    EXPECT_EQ(put(url, "x", {{"Authorization", "Bearer t", true}}).status, 400);
    EXPECT_FALSE(store.has(kKey));
    EXPECT_EQ(put(url, "hello").status, 200);
    EXPECT_EQ(store.bytes_of(kKey), "hello");
    EXPECT_EQ(get(store.presign_get(kKey)).body, "hello");
    EXPECT_EQ(get(store.presign_get(std::string(64, 'b'))).status, 404);
    EXPECT_EQ(store.requests().size(), 7u);
}

TEST(ObjectStoreFake, ChecksumHeaderMustMatchTheBody) {
    FakeObjectStore store;
    EXPECT_EQ(
        put(store.presign_put(kKey), "hello", {{"x-amz-checksum-sha256", checksum_of("other")}})
            .status,
        400);
    EXPECT_FALSE(store.has(kKey));
    EXPECT_EQ(
        put(store.presign_put(kKey), "hello", {{"x-amz-checksum-sha256", checksum_of("hello")}})
            .status,
        200);
    EXPECT_TRUE(store.has(kKey));
}

TEST(ObjectStoreFake, ExpectContinueIsAnsweredBeforeTheBody) {
    FakeObjectStore store;
    std::string interim;
    auto final_answer =
        raw_exchange(store, store.presign_put(kKey), "Expect: 100-continue\r\n", "hello", &interim);
    EXPECT_EQ(interim.rfind("HTTP/1.1 100 Continue", 0), 0u) << interim;
    EXPECT_EQ(final_answer.rfind("HTTP/1.1 200", 0), 0u) << final_answer;
    EXPECT_EQ(store.bytes_of(kKey), "hello");
    // A bad signature is refused before the body is asked for.
    raw_exchange(store, store.presign_put(kKey) + "0", "Expect: 100-continue\r\n", "x", &interim);
    EXPECT_EQ(interim.rfind("HTTP/1.1 403", 0), 0u) << interim;
}

TEST(ObjectStoreFake, FaultsArePlayedOnceEach) {
    FakeObjectStore store;
    store.put(kKey, std::string(1000, 'z'));
    store.fail_next("GET", kKey, StoreFault::answer(503));
    store.fail_next("GET", kKey, StoreFault::corrupt());
    store.fail_next("GET", kKey, StoreFault::dropped());
    auto url = store.presign_get(kKey);
    EXPECT_EQ(get(url).status, 503);
    auto corrupt = get(url);
    EXPECT_EQ(corrupt.body.size(), 1000u);
    EXPECT_NE(corrupt.body, std::string(1000, 'z'));
    EXPECT_THROW(get(url), http::HttpError);
    store.set_chunked(true);
    auto whole = get(url);
    EXPECT_EQ(whole.body, std::string(1000, 'z'));
    EXPECT_EQ(whole.header("Transfer-Encoding"), "chunked");
}
