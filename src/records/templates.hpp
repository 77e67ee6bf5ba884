// Template and plugin package records: the manifest `template.json` with its checks, the catalogue
// card, package files, install targets and outcomes, the install record and plugin import results.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

// Where a package comes from (also called the template origin).
enum class PackageOrigin { Kaddis, Workspace, Personal };
HALVO_ENUM(PackageOrigin, HALVO_V(PackageOrigin::Kaddis, "kaddis"),
           HALVO_V(PackageOrigin::Workspace, "workspace"),
           HALVO_V(PackageOrigin::Personal, "personal"))
using TemplateOrigin = PackageOrigin;

struct StarterTask {
    std::string title;
};
HALVO_RECORD(StarterTask, HALVO_F("title", title))

struct TemplateManifest {
    std::string slug, name, version;
    std::string description, category, author;
    std::vector<std::string> apps;
    std::vector<StarterTask> tasks;
    std::string icon, color;
    bool featured = false;
    std::vector<std::string> images, skills;
};
HALVO_RECORD(TemplateManifest, HALVO_F("slug", slug), HALVO_F("name", name),
             HALVO_F("version", version), HALVO_F("description", description).dflt(),
             HALVO_F("category", category).dflt(), HALVO_F("author", author).dflt(),
             HALVO_F("apps", apps).dflt(), HALVO_F("tasks", tasks).dflt(),
             HALVO_F("icon", icon).dflt(), HALVO_F("color", color).dflt(),
             HALVO_F("featured", featured).dflt(), HALVO_F("images", images).dflt(),
             HALVO_F("skills", skills).dflt())

// The slug rule of templates and plugins: lower-case ASCII letters, digits and single inner
// hyphens, not empty.
bool is_kebab_slug(std::string_view s);
// The icon rule: at most 32 bytes, and either lower-case ASCII letters, digits and hyphens only,
// or non-ASCII characters only with no white space among them.
bool is_icon_name_or_emoji(std::string_view s);
// Reads and checks a `template.json`; throws halvo::Error with a text beginning "template.json: ".
TemplateManifest validate_template_manifest(std::string_view text);
// The checks alone, on a manifest already read; the failure's text, or nothing.
std::optional<std::string> check_template_manifest(const TemplateManifest& m);

struct TemplateCard {
    std::string slug, name, version;
    std::string description, category, author;
    nlohmann::json manifest;  // passed on unread
    std::string updated_at;   // the cloud's text, never parsed
    std::optional<nlohmann::json> inspect;
    PackageOrigin origin = PackageOrigin::Kaddis;
    std::optional<std::string> published_by_name;
    bool can_manage = false;
    std::optional<nlohmann::json> summary;
};
HALVO_RECORD(TemplateCard, HALVO_F("slug", slug), HALVO_F("name", name),
             HALVO_F("version", version), HALVO_F("description", description).dflt(),
             HALVO_F("category", category).dflt(), HALVO_F("author", author).dflt(),
             HALVO_F("manifest", manifest).dflt(), HALVO_F("updated_at", updated_at).dflt(),
             HALVO_F("inspect", inspect).skip_absent(), HALVO_F("origin", origin).dflt(),
             HALVO_F("published_by_name", published_by_name),
             HALVO_F("can_manage", can_manage).dflt(), HALVO_F("summary", summary).skip_absent())

struct TemplateFile {
    std::string path, text;
};
HALVO_RECORD(TemplateFile, HALVO_F("path", path), HALVO_F("text", text))

// Where a package is installed.
struct InstallNewProject {
    std::string name, visibility;
};
HALVO_VARIANT_RECORD(InstallNewProject, "InstallTarget::NewProject", HALVO_F("name", name),
                     HALVO_F("visibility", visibility))
struct InstallProject {
    Uuid home_project_id;
};
HALVO_VARIANT_RECORD(InstallProject, "InstallTarget::Project",
                     HALVO_F("homeProjectId", home_project_id))
struct InstallOrb {};
HALVO_VARIANT_RECORD(InstallOrb, "InstallTarget::Orb")
struct InstallTarget {
    std::variant<InstallNewProject, InstallProject, InstallOrb> value;
};
HALVO_TAGGED(InstallTarget, "kind", "newProject", "project", "orb")

// What an install reports (also called the template install result).
struct InstallOutcome {
    std::optional<Uuid> home_project_id;  // none for the person's own agent
    std::string name, plugin_slug, plugin_name;
    std::uint64_t tasks_created = 0;
    bool has_setup = false;
    std::optional<std::string> setup_skill, content_folder;
    bool created_project = false;
};
HALVO_RECORD(InstallOutcome, HALVO_F("home_project_id", home_project_id), HALVO_F("name", name),
             HALVO_F("plugin_slug", plugin_slug), HALVO_F("plugin_name", plugin_name),
             HALVO_F("tasks_created", tasks_created), HALVO_F("has_setup", has_setup),
             HALVO_F("setup_skill", setup_skill), HALVO_F("content_folder", content_folder),
             HALVO_F("created_project", created_project))
using TemplateInstallResult = InstallOutcome;

// `install.json` beside an installed plugin (written pretty). Times are kept as text.
struct InstallRecord {
    PackageOrigin origin = PackageOrigin::Kaddis;
    std::optional<std::string> installed_by, installed_by_name;
    std::string installed_at;
    std::optional<std::string> content_folder;
    std::vector<std::string> granted_apps;
    std::optional<std::string> updated_at, updated_by_name;
};
HALVO_RECORD(InstallRecord, HALVO_F("origin", origin), HALVO_F("installedBy", installed_by),
             HALVO_F("installedByName", installed_by_name), HALVO_F("installedAt", installed_at),
             HALVO_F("contentFolder", content_folder).skip_absent(),
             HALVO_F("grantedApps", granted_apps).dflt(),
             HALVO_F("updatedAt", updated_at).skip_absent(),
             HALVO_F("updatedByName", updated_by_name).skip_absent())

struct PluginMemberView {
    std::string kind, member_ref, label;
    bool missing = false;
    std::optional<std::string> target;
    std::vector<std::string> env_keys;
};
HALVO_RECORD(PluginMemberView, HALVO_F("kind", kind), HALVO_F("member_ref", member_ref),
             HALVO_F("label", label), HALVO_F("missing", missing),
             HALVO_F("target", target).skip_absent(),
             HALVO_F("env_keys", env_keys).dflt().skip_empty())

struct PluginImportResult {
    Uuid plugin_id;
    std::string name;
    std::vector<PluginMemberView> imported;
    std::vector<std::string> skipped;
};
HALVO_RECORD(PluginImportResult, HALVO_F("plugin_id", plugin_id), HALVO_F("name", name),
             HALVO_F("imported", imported), HALVO_F("skipped", skipped))

}  // namespace halvo::records
