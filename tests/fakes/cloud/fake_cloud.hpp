// A loopback fake of the cloud service over real HTTP: scripted answers per method and route
// (status, headers, body, delay, dropped connection), a log of every request, and fault helpers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvo::fakes {

struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string content_type = "application/json";
    // Held back this long before the head is sent.
    std::chrono::milliseconds delay{0};
    // The head is sent, then the connection is closed before the body.
    bool drop = false;
    // A streamed body: these pieces in chunked encoding, `gap` apart (the body text is then
    // unused).
    std::vector<std::string> chunks;
    std::chrono::milliseconds gap{0};

    static Answer json(int status, std::string body);
    static Answer text(int status, std::string body);
    static Answer empty(int status);
    static Answer stream(int status, std::vector<std::string> chunks, std::chrono::milliseconds gap,
                         std::string content_type = "text/event-stream");
    Answer& header(std::string name, std::string value);
    Answer& after(std::chrono::milliseconds d);
    Answer& dropped();
};

struct LoggedRequest {
    std::string method;
    std::string target;  // path with its query, as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::steady_clock::time_point at;

    std::optional<std::string> header(const std::string& name) const;
};

class FakeCloud {
  public:
    // Starts listening on 127.0.0.1 at a port the OS chooses.
    FakeCloud();
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>"
    std::string base_url() const;

    // Answers for one method and target (path with query, exact; "*" for any method or target),
    // used in order; the last one keeps answering.
    void script(const std::string& method, const std::string& target, std::vector<Answer> answers);
    void on(const std::string& method, const std::string& target, Answer answer);
    // Answers made from the request for targets that begin with `prefix` ("*": any method), asked
    // after the exact scripts and before the wildcard ones: routes whose answer depends on the
    // request (the blob routes).
    using Handler = std::function<Answer(const LoggedRequest&)>;
    void handle(const std::string& method, const std::string& prefix, Handler handler);
    // Answer of targets nothing was scripted for (404 with a JSON message by default).
    void otherwise(Answer answer);

    std::vector<LoggedRequest> requests() const;
    std::size_t count(const std::string& method, const std::string& target) const;
    void clear_log();

    // Stops serving; held-back answers end at once. The destructor calls it.
    void stop();

    // Fault sequences.
    static std::vector<Answer> unauthorized_then(Answer then, int unauthorized = 1);
    // `times` answers 429 (with Retry-After when given), then `then`.
    static std::vector<Answer> rate_limited(int times, std::optional<std::string> retry_after,
                                            Answer then);
    // `times` answers of `status` (5xx), then `then`.
    static std::vector<Answer> server_errors(int times, Answer then, int status = 503);

    // A loopback port where nothing listens (connections are refused).
    static int refused_port();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace halvo::fakes
