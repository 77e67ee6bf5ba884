// download_attachment on the shared client: its own request (the body cap is this call's, not the
// cloud client's general one), the stored token, and one resend with a fresh token after a 401.
#include "cloud/attachment_download.hpp"

#include <algorithm>
#include <cctype>

#include "cloud/endpoint.hpp"
#include "cloud/request.hpp"
#include "cloud/session.hpp"

namespace halvo::cloud {

namespace {
// Every byte other than an ASCII letter, digit, "-", ".", "_" and "~" as "%XX".
std::string encode_id(const std::string& id) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : id) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
}  // namespace

AttachmentBytes download_attachment(SessionAccess& access, const std::string& id,
                                    const std::optional<std::string>& channel,
                                    std::size_t max_bytes) {
    std::string path = "/attachments/" + encode_id(id);
    if (channel) path += "?channel=" + encode_id(*channel);
    auto send = [&](const std::string& token) {
        http::Request req;
        req.url = cloud_base_url() + path;
        req.headers.push_back({"Authorization", "Bearer " + token, true});
        req.timeout = std::chrono::milliseconds(20'000);
        req.max_body = max_bytes;
        return shared_http_client().send(req);
    };
    auto token = cloud_access_token(access);
    auto resp = send(token);
    if (resp.status == 401) resp = send(fresh_access_token(access, token));
    if (resp.status < 200 || resp.status > 299)
        throw Error("cloud " + path + " returned " + std::to_string(resp.status));
    AttachmentBytes out;
    out.bytes = std::move(resp.body);
    auto type = resp.header("Content-Type").value_or("");
    bool printable = std::all_of(type.begin(), type.end(),
                                 [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
    out.content_type = printable && resp.header("Content-Type") ? type : "application/octet-stream";
    return out;
}

}  // namespace halvo::cloud
