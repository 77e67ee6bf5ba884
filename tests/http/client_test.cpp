// The shared HTTP client over real loopback HTTP: streamed bodies, a stop from the caller, methods,
// checks made before anything is sent, and the caller's deadline.
#include <gtest/gtest.h>

#include <thread>

#include "fakes/cloud/fake_cloud.hpp"
#include "http/client.hpp"

using namespace std::chrono_literals;
using halvo::fakes::Answer;

namespace halvo::test {
namespace {

class HttpClient : public ::testing::Test {
  protected:
    fakes::FakeCloud fake;
    http::Client client;
    std::string url(const std::string& path) { return fake.base_url() + path; }
};

TEST_F(HttpClient, StreamsABodyPieceByPieceAndStopsWhenTold) {
    fake.on("GET", "/events",
            Answer::stream(200, {"data: 1\n\n", "data: 2\n\n", "data: 3\n\n"}, 30ms));
    std::vector<std::string> pieces;
    int head_status = 0;
    http::Request req;
    req.url = url("/events");
    req.on_head = [&](const http::Response& head) {
        head_status = head.status;
        return head.header("content-type").value_or("").rfind("text/event-stream", 0) == 0;
    };
    req.on_body = [&](std::string_view chunk) {
        pieces.emplace_back(chunk);
        return true;
    };
    auto resp = client.send(req);
    EXPECT_EQ(head_status, 200);
    EXPECT_EQ(resp.body, "");
    std::string all;
    for (const auto& p : pieces) all += p;
    EXPECT_EQ(all, "data: 1\n\ndata: 2\n\ndata: 3\n\n");

    // The reader may stop at any time; that is no error.
    int seen = 0;
    req.on_body = [&](std::string_view) { return ++seen < 1; };
    EXPECT_NO_THROW(client.send(req));
    EXPECT_EQ(seen, 1);
}

TEST_F(HttpClient, MethodsAndBodies) {
    fake.on("*", "*", Answer::json(200, "{}"));
    for (std::string method : {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"}) {
        http::Request req;
        req.method = method;
        req.url = url("/m");
        if (method == "PUT") req.body = "payload";
        auto resp = client.send(req);
        EXPECT_EQ(resp.status, 200) << method;
    }
    auto log = fake.requests();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[2].method, "PUT");
    EXPECT_EQ(log[2].body, "payload");
    EXPECT_FALSE(log[1].header("Content-Type"));  // a bodiless POST gets no form content type
    EXPECT_EQ(log[3].method, "PATCH");
    EXPECT_EQ(log[3].header("Content-Length"), "0");
}

TEST_F(HttpClient, RefusesBeforeSending) {
    struct Case {
        std::string name;
        http::Request req;
    };
    auto with = [&](auto change) {
        http::Request r;
        r.url = url("/x");
        change(r);
        return r;
    };
    std::vector<Case> cases{
        {"no scheme", with([&](http::Request& r) {
             r.url = "127.0.0.1:" + std::to_string(fake.port()) + "/x";
         })},
        {"ftp", with([&](http::Request& r) { r.url = "ftp://127.0.0.1/x"; })},
        {"plain http elsewhere", with([&](http::Request& r) { r.url = "http://cloud.invalid/x"; })},
        {"bad method", with([&](http::Request& r) { r.method = "GE T"; })},
        {"bad header name", with([&](http::Request& r) {
             r.headers.push_back({"a b", "v"});
         })},
        {"line break in value", with([&](http::Request& r) {
             r.headers.push_back({"Authorization", "Bearer a\r\nb", true});
         })},
    };
    for (const auto& c : cases) {
        try {
            client.send(c.req);
            ADD_FAILURE() << c.name;
        } catch (const http::HttpError& e) {
            EXPECT_EQ(e.kind(), http::HttpError::Kind::build) << c.name;
            EXPECT_EQ(std::string(e.what()).find("Bearer a"), std::string::npos) << c.name;
        }
    }
    EXPECT_EQ(fake.requests().size(), 0u);
}

TEST_F(HttpClient, DeadlineAndCancellationAbandonTheRequest) {
    fake.on("GET", "/slow", Answer::json(200, "{}").after(5s));
    http::Request req;
    req.url = url("/slow");
    http::CallLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + 150ms;
    try {
        client.send(req, limits);
        FAIL();
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::HttpError::Kind::deadline);
        EXPECT_TRUE(e.abandoned());
    }
    http::CallLimits cancel;
    cancel.token = CancellationToken();
    std::thread t([&] {
        std::this_thread::sleep_for(100ms);
        cancel.token.cancel();
    });
    try {
        client.send(req, cancel);
        FAIL();
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::HttpError::Kind::cancelled);
    }
    t.join();
}

}  // namespace
}  // namespace halvo::test
