// Registry: handler registration into the name table, and the frozen table the shell dispatches
// through.
#include "dispatch/registry.hpp"

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/text.hpp"

namespace halvo::dispatch {

Registry::Registry() {
    auto names = command_names();
    entries_.assign(names.begin(), names.end());
}

void Registry::add(std::string_view name, Handler handler) {
    const Command* found =
        TableView{entries_.data(), entries_.size(), command_names().starts}.find(name);
    if (!found)
        throw Error(
            fmt::format("dispatch: cannot register `{}`: no command of that name in the table",
                        text::utf8_lossy(name)));
    if (!handler)
        throw Error(fmt::format("dispatch: cannot register `{}` without a handler", name));
    auto& entry = entries_[static_cast<std::size_t>(found - entries_.data())];
    if (entry.handler)
        throw Error(fmt::format("dispatch: command `{}` already has a handler", name));
    entry.handler = handler;
}

bool Registry::has(std::string_view name) const {
    const Command* found =
        TableView{entries_.data(), entries_.size(), command_names().starts}.find(name);
    return found && found->handler;
}

Table Registry::freeze() const {
    return Table(std::make_shared<const std::vector<Command>>(entries_), command_names().starts);
}

}  // namespace halvo::dispatch
