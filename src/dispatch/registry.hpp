// The command registry: every module adds the handlers of the commands it owns to the table of all
// names at start-up; the frozen table is what the shell dispatches through.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "dispatch/table.hpp"
#include "shell/shell.hpp"

namespace halvo::dispatch {

inline constexpr std::size_t kCommandCount = 599;

// Every command name with its mode, in lookup order, with no handlers (checked at compile time:
// valid and unique names, the synchronous count).
TableView command_names();

// A frozen table: the names of `command_names()` with the handlers registered for them. Cheap to
// copy; copies share the entries, which live as long as any copy or invoke handler does.
class Table {
  public:
    TableView view() const { return {entries_->data(), entries_->size(), starts_}; }
    const Command* find(std::string_view name) const noexcept { return view().find(name); }
    const Command* begin() const { return entries_->data(); }
    const Command* end() const { return entries_->data() + entries_->size(); }

  private:
    friend class Registry;
    Table(std::shared_ptr<const std::vector<Command>> entries, const std::uint16_t* starts)
        : entries_(std::move(entries)), starts_(starts) {}
    std::shared_ptr<const std::vector<Command>> entries_;
    const std::uint16_t* starts_;
};

class Registry {
  public:
    Registry();

    // Gives the named command its handler. Throws for a name not in the table, for a name that
    // already has a handler and for a null handler: each is a wiring fault found at start-up.
    void add(std::string_view name, Handler handler);
    // True when the name has a handler.
    bool has(std::string_view name) const;
    // The table as registered so far; later adds do not change it.
    Table freeze() const;

  private:
    std::vector<Command> entries_;
};

// True for a command with a registered handler; the rest answer "not available in this build".
inline bool routed(const Command& command) {
    return command.handler != nullptr;
}

// The shell's command handler over a frozen table (it keeps the table alive).
shell::InvokeHandler make_invoke_handler(Table table);

}  // namespace halvo::dispatch
