// The process-wide WebKit web context and its custom URI schemes: each request is handed to the
// core of the window that asked, and the answer (from any thread) is finished on the main thread.
#include <algorithm>
#include <mutex>
#include <set>

#include "core/log.hpp"
#include "core/text.hpp"
#include "shell/gtk/gtk_internal.hpp"

namespace halvo::shell::gtk {
namespace {

std::mutex schemes_mu;
std::set<std::string> registered;

void finish(WebKitURISchemeRequest* request, SchemeResponse resp) {
    auto* bytes = g_bytes_new(resp.body.data(), resp.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(resp.body.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(resp.status), nullptr);
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    bool has_type = false;
    for (auto& [name, value] : resp.headers) {
        if (text::ascii_lower(name) == "content-type") {
            webkit_uri_scheme_response_set_content_type(response, value.c_str());
            has_type = true;
        }
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (!has_type)
        webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
    if (!in) return body;
    char buf[16384];
    for (;;) {
        gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
        if (n <= 0) break;
        body.append(buf, static_cast<std::size_t>(n));
    }
    g_object_unref(in);
    return body;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* w =
        view ? static_cast<WindowView*>(g_object_get_data(G_OBJECT(view), kViewData)) : nullptr;
    if (!w || !w->core) {
        GError* err =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no window for this request");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    SchemeRequest req;
    req.url = webkit_uri_scheme_request_get_uri(request);
    if (const char* m = webkit_uri_scheme_request_get_http_method(request)) req.method = m;
    if (SoupMessageHeaders* hs = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            hs,
            [](const char* name, const char* value, gpointer data) {
                (*static_cast<std::map<std::string, std::string>*>(data))[text::ascii_lower(name)] =
                    value;
            },
            &req.headers);
    }
    req.body = read_body(request);
    req.webview_label = w->label;
    // The application's own origin may read every scheme's answers: the shell grants it, as a
    // scheme registration's allowed origins would.
    bool from_app = false;
    if (auto it = req.headers.find("origin"); it != req.headers.end())
        from_app = it->second == kAppOrigin;

    g_object_ref(request);
    w->core->serve(std::move(req), [request, from_app](SchemeResponse resp) mutable {
        if (from_app) {
            bool has_acao = std::any_of(resp.headers.begin(), resp.headers.end(), [](auto& h) {
                return text::ascii_lower(h.first) == "access-control-allow-origin";
            });
            if (!has_acao) resp.headers.emplace_back("Access-Control-Allow-Origin", kAppOrigin);
        }
        post_to_main([request, resp = std::move(resp)]() mutable {
            finish(request, std::move(resp));
            g_object_unref(request);
        });
    });
}

}  // namespace

WebKitWebContext* shared_web_context() {
    static WebKitWebContext* context = [] {
        auto* ctx = webkit_web_context_new();
        webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        return ctx;
    }();
    return context;
}

void ensure_schemes(const std::vector<std::string>& schemes) {
    std::lock_guard lk(schemes_mu);
    auto* ctx = shared_web_context();
    auto* security = webkit_web_context_get_security_manager(ctx);
    for (auto& s : schemes) {
        if (!registered.insert(s).second) continue;
        webkit_web_context_register_uri_scheme(ctx, s.c_str(), on_scheme_request, nullptr, nullptr);
        // Local content the application serves itself: a secure context that pages may fetch.
        webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
    }
}

std::string window_url(const std::string& url) {
    if (url.find("://") != std::string::npos) return url;
    std::string path = url;
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    return std::string(kAppOrigin) + "/" + path;
}

}  // namespace halvo::shell::gtk
