// Reading, validating and creating the machine identifier file.
#include "machine/machine_id.hpp"

#include "core/best_effort.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/fs.hpp"

namespace halvo::machine {

std::string load_or_create_machine_id(const std::optional<std::filesystem::path>& app_data_dir) {
    if (!app_data_dir) return kNilMachineId;
    auto file = *app_data_dir / "machine-id";
    if (auto content = platform::read_file(file)) {
        std::string trimmed(text::trim(*content));
        if (Uuid::parse(trimmed)) return trimmed;
    }
    std::string fresh = Uuid::v4().hyphenated();
    try {
        std::error_code ec;
        std::filesystem::create_directories(*app_data_dir, ec);
        platform::write_file_atomic(file, fresh);
    } catch (const std::exception&) {
        // A file that cannot be written leaves this process with the fresh value all the same.
        log_best_effort_failure("halvo_lib::machine", "writing the machine id file");
    }
    return fresh;
}

const std::string& machine_id() {
    static const std::string id = load_or_create_machine_id(paths::app_data_dir());
    return id;
}

}  // namespace halvo::machine
