// The libcurl client: URL and header checks before anything is sent, one multi handle per request
// drawn from a pool (each keeps its live connections for reuse), and a poll loop that watches the
// caller's token, its deadline and the request's own time-out.
#include "http/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "core/text.hpp"

namespace halvo::http {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollSlice = std::chrono::milliseconds(25);
constexpr std::size_t kMaxIdleHandles = 16;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_tchar(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool sends_content_length(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH";
}

bool is_loopback_host(std::string_view host) {
    if (iequals(host, "localhost") || host == "[::1]" || host == "::1") return true;
    if (!text::starts_with(host, "127.")) return false;
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

struct Slist {
    curl_slist* list = nullptr;
    ~Slist() { curl_slist_free_all(list); }
    void add(const std::string& line) {
        auto* next = curl_slist_append(list, line.c_str());
        if (!next)
            throw HttpError(HttpError::Kind::build, "out of memory building request headers");
        list = next;
    }
};

struct Exchange {
    const Request* req = nullptr;
    Response resp;
    CURL* easy = nullptr;
    bool head_done = false;
    bool stopped = false;             // the caller's callback asked to stop: not an error
    bool too_large = false;           // the body cap was passed
    std::exception_ptr source_error;  // what the streamed body's source threw
};

size_t on_read(char* data, size_t size, size_t n, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    try {
        return ex->req->body_source(data, size * n);
    } catch (...) {
        ex->source_error = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::string_view line(data, size * n);
    if (text::starts_with(line, "HTTP/")) {
        // A new status line (after an interim 1xx answer): only the final head counts.
        ex->resp.headers.clear();
        return size * n;
    }
    auto trimmed = text::trim(line);
    if (trimmed.empty()) {
        long code = 0;
        curl_easy_getinfo(ex->easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200 && !ex->head_done) {
            ex->head_done = true;
            ex->resp.status = static_cast<int>(code);
            if (ex->req->on_head && !ex->req->on_head(ex->resp)) {
                ex->stopped = true;
                return 0;
            }
        }
        return size * n;
    }
    auto colon = trimmed.find(':');
    if (colon != std::string_view::npos)
        ex->resp.headers.emplace_back(std::string(trimmed.substr(0, colon)),
                                      std::string(text::trim(trimmed.substr(colon + 1))));
    return size * n;
}

size_t on_write(char* data, size_t size, size_t n, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::string_view chunk(data, size * n);
    if (ex->req->on_body) {
        if (!ex->req->on_body(chunk)) {
            ex->stopped = true;
            return 0;
        }
        return chunk.size();
    }
    if (ex->resp.body.size() + chunk.size() > ex->req->max_body) {
        ex->too_large = true;
        return 0;
    }
    ex->resp.body.append(chunk);
    return chunk.size();
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return std::nullopt;
}

bool valid_header_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return is_tchar(static_cast<unsigned char>(c));
    });
}

bool valid_header_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

bool valid_method(std::string_view method) {
    return valid_header_name(method);
}

// Idle multi handles, each holding the connections its last request left open, plus one share
// handle for DNS answers and TLS sessions (connections themselves are not shared across threads).
struct Client::Pool {
    std::mutex mu;
    std::vector<CURLM*> idle;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Pool() {
        share = curl_share_init();
        if (share) {
            curl_share_setopt(
                share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data d, curl_lock_access, void* p) {
                    static_cast<Pool*>(p)->locks[static_cast<std::size_t>(d)].lock();
                });
            curl_share_setopt(
                share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data d, void* p) {
                    static_cast<Pool*>(p)->locks[static_cast<std::size_t>(d)].unlock();
                });
            curl_share_setopt(share, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
    }
    ~Pool() {
        for (auto* m : idle) curl_multi_cleanup(m);
        if (share) curl_share_cleanup(share);
    }
    CURLM* take() {
        {
            std::lock_guard lk(mu);
            if (!idle.empty()) {
                auto* m = idle.back();
                idle.pop_back();
                return m;
            }
        }
        return curl_multi_init();
    }
    void give(CURLM* m) {
        std::lock_guard lk(mu);
        if (idle.size() < kMaxIdleHandles) {
            idle.push_back(m);
            return;
        }
        curl_multi_cleanup(m);
    }
};

Client::Client(ClientSettings settings) : settings_(std::move(settings)) {
    global_init();
    pool_ = std::make_unique<Pool>();
}

Client::~Client() = default;

Response Client::send(const Request& req, const CallLimits& limits) const {
    using K = HttpError::Kind;
    const auto start = Clock::now();
    if (limits.token.is_cancelled()) throw HttpError(K::cancelled, "request cancelled");
    if (limits.deadline && start >= *limits.deadline)
        throw HttpError(K::deadline, "deadline passed before the request was sent");

    // Everything is checked before anything reaches the network.
    if (!valid_method(req.method)) throw HttpError(K::build, "invalid HTTP method");
    std::string host, scheme;
    {
        CURLU* u = curl_url();
        if (!u) throw HttpError(K::build, "out of memory parsing the URL");
        auto rc = curl_url_set(u, CURLUPART_URL, req.url.c_str(), 0);
        if (rc != CURLUE_OK) {
            curl_url_cleanup(u);
            throw HttpError(
                K::build, "builder error: invalid URL (" + req.url + "): " + curl_url_strerror(rc));
        }
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK)
            scheme = text::ascii_lower(part);
        curl_free(part);
        part = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) host = part;
        curl_free(part);
        curl_url_cleanup(u);
    }
    if (scheme != "https" && scheme != "http")
        throw HttpError(K::build,
                        "builder error: URL scheme is not http or https (" + req.url + ")");
    if (scheme == "http" && settings_.allow_plain_http_to_loopback_only && !is_loopback_host(host))
        throw HttpError(K::build, "builder error: plain http is allowed only to loopback hosts (" +
                                      req.url + ")");

    Slist headers;
    auto has_header = [&](std::string_view name) {
        return std::any_of(req.headers.begin(), req.headers.end(),
                           [&](const Header& h) { return iequals(h.name, name); });
    };
    auto add_header = [&](const std::string& name, const std::string& value, bool sensitive) {
        if (!valid_header_name(name))
            throw HttpError(K::build, "builder error: invalid header name");
        if (!valid_header_value(value))
            throw HttpError(K::build, "builder error: invalid value for header " +
                                          (sensitive ? std::string("(sensitive)") : name));
        // "Name;" is libcurl's way to send a header with an empty value.
        headers.add(value.empty() ? name + ";" : name + ": " + value);
    };
    for (const auto& [name, value] : settings_.default_headers)
        if (!has_header(name)) add_header(name, value, false);
    for (const auto& h : req.headers) add_header(h.name, h.value, h.sensitive);
    // No automatic form content type and no 100-continue round trip.
    if ((req.body || sends_content_length(req.method)) && !has_header("Content-Type"))
        headers.add("Content-Type:");
    headers.add("Expect:");

    CURL* easy = curl_easy_init();
    if (!easy) throw HttpError(K::build, "could not create an HTTP request handle");
    Exchange ex;
    ex.req = &req;
    ex.easy = easy;
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings_.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, static_cast<long>(settings_.idle_timeout.count()));
    if (req.timeout.count() > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
    if (req.stall_window.count() > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                         static_cast<long>(std::max<std::uint64_t>(1, req.stall_bytes_per_sec)));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(req.stall_window.count()));
    }
    if (pool_->share) curl_easy_setopt(easy, CURLOPT_SHARE, pool_->share);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ex);
    if (req.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(req.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body->data());
        if (req.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    } else if (req.body_source) {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &on_read);
        curl_easy_setopt(easy, CURLOPT_READDATA, &ex);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(req.body_source_size));
        if (req.method != "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    } else if (req.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (req.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (sends_content_length(req.method)) {
        // An empty body still says so (Content-Length: 0), as servers expect for these methods.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        if (req.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }

    CURLM* multi = pool_->take();
    if (!multi) {
        curl_easy_cleanup(easy);
        throw HttpError(K::build, "could not create an HTTP transfer");
    }
    curl_multi_add_handle(multi, easy);

    std::optional<Clock::time_point> own_deadline;
    if (req.timeout.count() > 0) own_deadline = start + req.timeout;
    std::optional<HttpError> abort;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
            break;
        }
        auto now = Clock::now();
        if (limits.token.is_cancelled()) {
            abort.emplace(K::cancelled, "request cancelled");
            break;
        }
        if (limits.deadline && now >= *limits.deadline) {
            abort.emplace(K::deadline, "request abandoned: the caller's deadline passed");
            break;
        }
        if (own_deadline && now >= *own_deadline) {
            abort.emplace(K::timeout, "error sending request for url (" + req.url +
                                          "): operation timed out after " +
                                          std::to_string(req.timeout.count()) + " ms");
            break;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kPollSlice);
        for (auto limit : {limits.deadline, own_deadline})
            if (limit)
                wait = std::min(
                    wait, std::chrono::duration_cast<std::chrono::milliseconds>(*limit - now) +
                              std::chrono::milliseconds(1));
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long>(1, wait.count())),
                        nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    pool_->give(multi);

    if (abort && !(abort->kind() == K::timeout && req.keep_status_on_body_error && ex.head_done))
        throw *abort;
    if (ex.source_error) std::rethrow_exception(ex.source_error);
    if (!abort && (result == CURLE_OK || ex.stopped)) return std::move(ex.resp);
    std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
    std::string prefix = "error sending request for url (" + req.url + "): ";
    if (req.keep_status_on_body_error && ex.head_done && !ex.too_large) {
        ex.resp.body.clear();
        ex.resp.body_error =
            abort ? std::string(abort->what()) : prefix + "error reading response body: " + detail;
        return std::move(ex.resp);
    }
    if (ex.too_large)
        throw HttpError(K::too_large, prefix + "response body exceeds " +
                                          std::to_string(req.max_body) + " bytes");
    switch (result) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            throw HttpError(K::connect, prefix + detail);
        case CURLE_OPERATION_TIMEDOUT:
            throw HttpError(K::timeout, prefix + detail);
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            throw HttpError(K::build, prefix + detail);
        default:
            throw HttpError(K::transfer, prefix + detail);
    }
}

}  // namespace halvo::http
