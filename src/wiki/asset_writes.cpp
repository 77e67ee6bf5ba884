// write_asset: the checks that need no lookup first, then the Space context and the identity, then
// a create-only atomic write below the Space folder (no link followed), then the index.
#include "wiki/asset_writes.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "context/app_context.hpp"
#include "core/hash.hpp"
#include "core/text.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/registry.hpp"
#include "platform/fs.hpp"
#include "vault/index_file.hpp"
#include "wiki/space_context.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 23> kAcceptedExts = {
    "png", "jpg", "jpeg", "gif",  "webp", "mp3",  "wav", "m4a",  "ogg", "mp4",  "mov", "webm",
    "pdf", "txt", "csv",  "json", "doc",  "docx", "xls", "xlsx", "ppt", "pptx", "zip"};

std::string write_asset_command(dispatch::Call& call) {
    auto state = call.context().index.need(call);
    if (call.raw_payload()) {
        auto project = call.header("x-project-id");
        auto ext = call.header("x-asset-ext");
        if (!project) throw Error("missing x-project-id header");
        if (!ext) throw Error("missing x-asset-ext header");
        auto id = Uuid::parse(*project);
        if (!id) throw Error("x-project-id is not a UUID");
        return nlohmann::json(write_asset(state->pool, *id, call.raw_body(), *ext)).dump();
    }
    auto id = dispatch::json_field<Uuid>(call, "projectId");
    auto ext = dispatch::json_field<std::string>(call, "ext");
    auto encoded = dispatch::json_field<std::string>(call, "bytes");
    auto bytes = text::base64_decode(encoded);
    if (!bytes) call.fail_conversion("bytes", "Base64 text");
    return nlohmann::json(write_asset(state->pool, id, *bytes, ext)).dump();
}

}  // namespace

std::string normalize_asset_ext(std::string_view ext) {
    auto t = text::trim(ext);
    while (!t.empty() && t.front() == '.') t.remove_prefix(1);
    return text::to_lower(t);
}

std::string write_asset(const db::Pool& pool, const Uuid& space_id, std::string_view bytes,
                        std::string_view ext_arg) {
    auto ext = normalize_asset_ext(ext_arg);
    if (std::find(kAcceptedExts.begin(), kAcceptedExts.end(), ext) == kAcceptedExts.end())
        throw Error("unsupported file type: ." + ext);
    if (bytes.empty()) throw Error("empty file");
    if (bytes.size() > kMaxAssetBytes)
        throw Error("file too large (" + std::to_string(bytes.size()) + " bytes; max " +
                    std::to_string(kMaxAssetBytes) + ")");
    auto folder = load_space_folder(pool, space_id);
    require_local_identity(pool);

    const std::string name = hash::sha256_hex(bytes) + "." + ext;
    const std::string rel = "attachments/" + name;
    platform::UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) throw Error(std::string(std::strerror(errno)) + ": " + folder.string());
    auto dir = platform::make_dirs_beneath(root.get(), "attachments");
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        platform::WriteOptions opt;
        opt.exclusive = true;
        // false: another call stored the same name meanwhile; its bytes are these bytes.
        platform::write_file_atomic_at(dir.get(), name, bytes, opt);
    }
    vault::index_file(pool, space_id, folder, rel, bytes, std::nullopt);
    return rel;
}

void register_asset_commands(dispatch::Registry& registry) {
    registry.add("write_asset", &write_asset_command);
}

}  // namespace halvo::wiki
