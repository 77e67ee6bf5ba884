// The updater: settings (feed, public key, the running executable), the feed check against the
// build version, the verified download into a staging folder beside the install folder, and the
// installation that swaps the extracted package in after the before-exit hook has run.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "updates/feed.hpp"
#include "updates/minisign.hpp"
#include "updates/package.hpp"

namespace halvo::updates {

struct UpdaterSettings {
    std::string feed_url;
    // Base64 text of the minisign public-key file that packages must be signed with.
    std::string public_key;
    std::string current_version;
    // The running executable; the folder that holds it is the install folder, replaced as a whole.
    std::filesystem::path executable;
    std::string platform = platform_key();
    std::chrono::milliseconds feed_timeout{30'000};
    DownloadLimits download;
    ExtractLimits extract;
};

// The release feed: RELEASE_FEED_URL's override, else the build's feed.
std::string release_feed_url();
// The updater public key: UPDATER_PUBKEY's override, else the build's key.
std::string updater_public_key();
// The settings of this process: the two above, the build version and the running executable
// (empty when its path cannot be read).
UpdaterSettings default_updater_settings();

// A downloaded package whose signature verified, in its private staging folder (removed with it).
class StagedPackage {
  public:
    explicit StagedPackage(std::filesystem::path staging);
    ~StagedPackage();
    StagedPackage(const StagedPackage&) = delete;
    StagedPackage& operator=(const StagedPackage&) = delete;
    const std::filesystem::path& staging() const { return staging_; }
    const DownloadedFile& file() const { return file_; }
    void set_file(DownloadedFile file) { file_ = std::move(file); }

  private:
    std::filesystem::path staging_;
    DownloadedFile file_;
};

class Updater {
  public:
    // Throws halvo::Error when the public key cannot be read or the executable is unknown.
    Updater(UpdaterSettings settings, std::function<void()> before_exit);

    // The feed's release when it is newer than the running build; nothing otherwise.
    std::optional<Release> check() const;
    // Downloads the release's package beside the install folder and verifies its signature.
    std::unique_ptr<StagedPackage> download(const Release& release) const;
    // Extracts the package, runs the before-exit hook and swaps the new tree into the install
    // folder. Throws halvo::Error; before the swap nothing installed has changed.
    void install(const StagedPackage& package);

    bool before_exit_ran() const { return before_exit_ran_; }
    const std::filesystem::path& install_dir() const { return install_dir_; }
    // The executable to start after the installation (same name, in the install folder).
    std::filesystem::path executable() const { return settings_.executable; }

  private:
    UpdaterSettings settings_;
    std::function<void()> before_exit_;
    PublicKey key_;
    std::filesystem::path install_dir_;
    bool before_exit_ran_ = false;
};

}  // namespace halvo::updates
