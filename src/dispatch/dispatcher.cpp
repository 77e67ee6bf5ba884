// invoke_handler: lookup, the synchronous and asynchronous paths, and the single answer of a call.
#include "dispatch/dispatcher.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "dispatch/call.hpp"
#include "dispatch/error_text.hpp"
#include "dispatch/registry.hpp"

namespace halvo::dispatch {

std::string not_found_text(std::string_view name) {
    return fmt::format("Command {} not found", text::utf8_lossy(name));
}

std::string not_available_text(std::string_view name) {
    return fmt::format("{}: not available in this build", name);
}

std::string not_available(Call& call) {
    throw Error(not_available_text(call.name()));
}

void run_call(const Command& command, const shell::AppHandle& app, shell::InvokeRequest request,
              const shell::InvokeResponder& responder) {
    bool ok = true;
    std::string answer;
    try {
        Call call(command, app, std::move(request));
        call.read_payload();
        answer = command.handler ? command.handler(call) : not_available(call);
    } catch (const std::exception& e) {
        ok = false;
        answer = error_message(e);
    } catch (...) {
        ok = false;
        answer = fmt::format("command {} failed", command.name);
    }
    try {
        if (ok)
            responder.resolve(std::move(answer));
        else
            responder.reject(std::move(answer));
    } catch (const std::exception& e) {
        log::get("halvo_lib")
            ->error("command {}: the answer could not be delivered: {}", command.name,
                    display_chain(e));
    }
}

namespace {

void start(const Command* command, const shell::AppHandle& app, shell::InvokeRequest request,
           const shell::InvokeResponder& responder) {
    if (command->mode == Mode::sync) {
        run_call(*command, app, std::move(request), responder);
        return;
    }
    rt::spawn(std::string(command->name),
              [command, app, request = std::move(request), responder]() mutable {
                  run_call(*command, app, std::move(request), responder);
              });
}

}  // namespace

bool invoke_handler(const TableView& table, const shell::AppHandle& app,
                    shell::InvokeRequest request, const shell::InvokeResponder& responder) {
    const Command* command = table.find(request.command);
    if (!command) return false;
    start(command, app, std::move(request), responder);
    return true;
}

shell::InvokeHandler make_invoke_handler(TableView table) {
    return [table](const shell::AppHandle& app, shell::InvokeRequest request,
                   shell::InvokeResponder responder) {
        const Command* command = table.find(request.command);
        if (!command) return responder.reject(not_found_text(request.command));
        start(command, app, std::move(request), responder);
    };
}

shell::InvokeHandler make_invoke_handler(Table table) {
    return [table = std::move(table)](const shell::AppHandle& app, shell::InvokeRequest request,
                                      shell::InvokeResponder responder) {
        const Command* command = table.find(request.command);
        if (!command) return responder.reject(not_found_text(request.command));
        start(command, app, std::move(request), responder);
    };
}

}  // namespace halvo::dispatch
