// The built-in context and its asset table.
#include "app/context.hpp"

#include <map>

namespace halvo::app {
namespace {

const char* kIndexHtml = R"(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Kaddis</title>
<style>body{font-family:sans-serif;margin:0;display:flex;align-items:center;justify-content:center;height:100vh}</style>
</head>
<body><main id="app"><h1>Kaddis</h1><p id="status">Starting…</p></main></body>
</html>
)";

}  // namespace

Context generate_context() {
    Context c;
    c.windows.push_back(shell::WindowConfig{.label = "main", .title = "Kaddis", .url = "index.html"});
    c.content_security_policy = "default-src 'self' halvo-app: halvo-file: halvo-preview:; img-src 'self' halvo-app: halvo-file: data: blob:";
    static const std::map<std::string, shell::Asset> table = {
        {"index.html", {"text/html; charset=utf-8", kIndexHtml}},
    };
    c.assets = [](const std::string& path) -> std::optional<shell::Asset> {
        auto it = table.find(path);
        if (it == table.end()) return std::nullopt;
        return it->second;
    };
    return c;
}

}  // namespace halvo::app
