// Test helpers.
#include "support/test_support.hpp"

#include "core/text.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace halvo::test {

TempDir::TempDir(const std::string& prefix) {
    auto base = std::filesystem::temp_directory_path();
    std::string tmpl = (base / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(
    std::initializer_list<std::pair<const std::string, std::optional<std::string>>> vars) {
    for (auto& [k, v] : vars) set(k, v);
}

void ScopedEnv::set(const std::string& name, std::optional<std::string> value) {
    if (!saved_.count(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    for (auto& [k, v] : saved_) {
        if (v)
            ::setenv(k.c_str(), v->c_str(), 1);
        else
            ::unsetenv(k.c_str());
    }
}

void use_private_credential_vault(ScopedEnv& env, const std::filesystem::path& data_dir) {
    env.set("XDG_DATA_HOME", data_dir.string());
    env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    env.set("XDG_RUNTIME_DIR", std::nullopt);
}

void write_text(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string make_jwt(const std::string& payload_json) {
    return text::base64_encode(R"({"alg":"none"})", true, false) + "." +
           text::base64_encode(payload_json, true, false) + ".sig";
}

}  // namespace halvo::test
