// The updater's settings, feed check, verified download and installation.
#include "updates/updater.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "core/http_status.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "halvo/build_settings.hpp"
#include "platform/env.hpp"
#include "updates/semver.hpp"

namespace halvo::updates {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFeedBytes = 1u << 20;

const http::Client& updater_client() {
    static http::Client client;
    return client;
}

std::string bundle_type() {
    return "tar.gz";
}

}  // namespace

std::string release_feed_url() {
    return platform::env_override("RELEASE_FEED_URL").value_or(build::kReleaseFeedUrl);
}

std::string updater_public_key() {
    return platform::env_override("UPDATER_PUBKEY").value_or(build::kUpdaterPubkey);
}

UpdaterSettings default_updater_settings() {
    UpdaterSettings s;
    s.feed_url = release_feed_url();
    s.public_key = updater_public_key();
    s.current_version = build::kVersion;
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) s.executable = exe;
    return s;
}

StagedPackage::StagedPackage(fs::path staging) : staging_(std::move(staging)) {}

StagedPackage::~StagedPackage() {
    std::error_code ec;
    fs::remove_all(staging_, ec);
}

Updater::Updater(UpdaterSettings settings, std::function<void()> before_exit)
    : settings_(std::move(settings)), before_exit_(std::move(before_exit)) {
    key_ = parse_public_key(settings_.public_key);
    if (settings_.executable.empty() || !settings_.executable.has_parent_path() ||
        !settings_.executable.has_filename())
        throw Error("the updater cannot tell where the running executable is installed");
    install_dir_ = settings_.executable.parent_path();
}

std::optional<Release> Updater::check() const {
    auto current = parse_semver(settings_.current_version);
    if (!current)
        throw Error("the build version " + settings_.current_version +
                    " is not a semantic version");
    http::Request req;
    req.url = settings_.feed_url;
    req.timeout = settings_.feed_timeout;
    req.max_body = kMaxFeedBytes;
    req.headers = {{"Accept", "application/json"},
                   {"x-kaddis-version", settings_.current_version},
                   {"x-kaddis-target", "linux"},
                   {"x-kaddis-arch", settings_.platform.substr(settings_.platform.find('-') + 1)},
                   {"x-kaddis-bundle-type", bundle_type()}};
    http::Response resp;
    try {
        resp = updater_client().send(req);
    } catch (const http::HttpError& e) {
        throw Error(std::string("the release feed could not be read: ") + e.what());
    }
    // No content: the feed has nothing for this build.
    if (resp.status == 204) return std::nullopt;
    if (resp.status < 200 || resp.status > 299)
        throw Error("the release feed answered HTTP " + http_status_text(resp.status));
    auto release = parse_release_feed(resp.body, settings_.platform);
    auto offered = parse_semver(release.version);
    if (!offered)
        throw Error("the release feed's version " + release.version + " is not a semantic version");
    if (compare_semver(*offered, *current) <= 0) return std::nullopt;
    return release;
}

std::unique_ptr<StagedPackage> Updater::download(const Release& release) const {
    auto signature = parse_signature(release.signature);
    // The staging folder sits beside the install folder, on the same file system, so that the
    // new tree can be renamed into place.
    auto staging =
        install_dir_.parent_path() / ("." + install_dir_.filename().string() + ".update-" +
                                      random_text(10, "abcdefghijklmnopqrstuvwxyz0123456789"));
    if (::mkdir(staging.c_str(), 0700) != 0)
        throw Error("the update cannot be staged beside " + install_dir_.string() + ": " +
                    std::strerror(errno));
    auto package = std::make_unique<StagedPackage>(staging);
    auto file = download_to_file(updater_client(), release.url, staging / "package.tar.gz",
                                 settings_.download);
    verify_file(key_, signature, file.path, file.blake2b, settings_.download.max_bytes);
    log::get("halvo_lib::diagnostics")
        ->info("update package {} verified ({} bytes, sha256 {}, key {})", release.version,
               file.size, file.sha256, key_id_text(key_.key_id));
    package->set_file(std::move(file));
    return package;
}

void Updater::install(const StagedPackage& package) {
    auto tree = package.staging() / "tree";
    struct stat st {};
    if (::stat(install_dir_.c_str(), &st) != 0)
        throw Error("read " + install_dir_.string() + ": " + std::strerror(errno));
    if (::mkdir(tree.c_str(), 0700) != 0)
        throw Error("create " + tree.string() + ": " + std::strerror(errno));
    extract_package(package.file().path, tree, settings_.extract);
    auto exe = tree / settings_.executable.filename();
    struct stat exe_st {};
    if (::lstat(exe.c_str(), &exe_st) != 0 || !S_ISREG(exe_st.st_mode) ||
        (exe_st.st_mode & 0100) == 0)
        throw Error("the update package holds no executable " +
                    settings_.executable.filename().string());
    if (::chmod(tree.c_str(), st.st_mode & 0755) != 0)
        throw Error("set the permissions of " + tree.string() + ": " + std::strerror(errno));
    if (before_exit_) {
        before_exit_ran_ = true;
        before_exit_();
    }
    swap_into_place(tree, install_dir_);
    // The staging folder now holds the previous tree; the restart may never return to remove it.
    std::error_code ec;
    fs::remove_all(package.staging(), ec);
}

}  // namespace halvo::updates
