// The Secret Service vault over libsecret (GNOME Keyring, KWallet), and the test for a Secret
// Service on the session bus.
#include <libsecret/secret.h>
#include <stdlib.h>

#include <filesystem>

#include "core/error.hpp"
#include "session/vault.hpp"

namespace halvo::session {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {"ai.halvo.desktop.Credential",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {
                                       {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   },
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// Takes the GError, returning its message ("unknown error" when there is none).
std::string take_message(GError* err) {
    std::string m = err && err->message ? err->message : "unknown error";
    if (err) g_error_free(err);
    return m;
}

[[noreturn]] void fail(const std::string& what, GError* err) {
    throw Error("Secret Service: " + what + ": " + take_message(err));
}

}  // namespace

bool secret_service_available() {
    // Without a bus address GLib would try to launch a bus: only an existing one is used.
    const char* address = ::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = ::getenv("XDG_RUNTIME_DIR");
    bool bus =
        (address && *address) ||
        (runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus"));
    if (!bus) return false;
    GError* err = nullptr;
    // Opening a session proves that a service answers (starting it through D-Bus activation when
    // it is activatable but not running).
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err);
    if (!service) {
        if (err) g_error_free(err);
        return false;
    }
    g_object_unref(service);
    return true;
}

std::optional<std::string> SecretServiceVault::get(const std::string& name) {
    GError* err = nullptr;
    gchar* pw = secret_password_lookup_sync(schema(), nullptr, &err, "service", kVaultService,
                                            "username", name.c_str(), nullptr);
    if (err) fail("reading " + name, err);
    if (!pw) return std::nullopt;
    std::string out(pw);
    secret_password_free(pw);  // wipes the copy libsecret held
    return out;
}

void SecretServiceVault::set(const std::string& name, const std::string& secret) {
    GError* err = nullptr;
    std::string label = name + "." + kVaultService;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                             secret.c_str(), nullptr, &err, "service",
                                             kVaultService, "username", name.c_str(), nullptr);
    if (!ok || err) fail("writing " + name, err);
}

void SecretServiceVault::remove(const std::string& name) {
    GError* err = nullptr;
    secret_password_clear_sync(schema(), nullptr, &err, "service", kVaultService, "username",
                               name.c_str(), nullptr);
    if (err) fail("deleting " + name, err);
}

std::optional<std::string> SecretServiceVault::get_secret(const std::string& name) {
    auto secret = CredentialVault::get_secret(name);
    if (secret || !earlier_) return secret;
    // Kept in the file vault before a keyring was there: moved over, then removed from the files.
    auto moved = earlier_->get_secret(name);
    if (!moved) return std::nullopt;
    set_secret(name, split_secret(*moved));
    earlier_->remove_secret(name);
    return moved;
}

void SecretServiceVault::remove_secret(const std::string& name) {
    CredentialVault::remove_secret(name);
    if (earlier_) earlier_->remove_secret(name);
}

}  // namespace halvo::session
