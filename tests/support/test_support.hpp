// Test helpers: a private temporary folder removed at the end, and scoped environment variables.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace halvo::test {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "halvo-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& leaf) const { return path_ / leaf; }

  private:
    std::filesystem::path path_;
};

// Sets (or unsets) variables for the scope and restores them afterwards.
class ScopedEnv {
  public:
    ScopedEnv() = default;
    ScopedEnv(std::initializer_list<std::pair<const std::string, std::optional<std::string>>> vars);
    ~ScopedEnv();
    void set(const std::string& name, std::optional<std::string> value);

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Gives the process a private user data folder and no session bus, so the desktop's credential
// vault is a file vault in `data_dir` (never the user's keyring) and sessions stored there stay
// this test's.
void use_private_credential_vault(ScopedEnv& env, const std::filesystem::path& data_dir);

void write_text(const std::filesystem::path& p, const std::string& content);
std::string read_text(const std::filesystem::path& p);

// A JSON Web Token (unsigned, header {"alg":"none"}) with the given JSON payload text.
std::string make_jwt(const std::string& payload_json);

}  // namespace halvo::test
