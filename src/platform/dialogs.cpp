// Dialog routing: the installed provider, or standard error plus the scripted answer.
#include "platform/dialogs.hpp"

#include <cstdio>
#include <mutex>

#include "platform/env.hpp"

namespace halvo::platform {
namespace {
std::mutex mu;
DialogProvider provider;
std::optional<std::optional<std::string>> scripted;
}  // namespace

void set_dialog_provider(DialogProvider p) {
    std::lock_guard lk(mu);
    provider = std::move(p);
}

void set_scripted_answer(std::optional<std::string> label) {
    std::lock_guard lk(mu);
    scripted = std::move(label);
}

std::optional<std::string> show_dialog(const DialogRequest& req) {
    DialogProvider p;
    std::optional<std::optional<std::string>> answer;
    {
        std::lock_guard lk(mu);
        p = provider;
        answer = scripted;
    }
    if (!answer) {
        if (auto env = env_non_blank("HALVO_DIALOG_ANSWER")) answer = *env;
    }
    if (p && !answer) return p(req);
    std::string buttons;
    for (auto& b : req.buttons) buttons += (buttons.empty() ? "" : " | ") + b;
    std::fprintf(stderr, "halvo: [dialog] %s\n%s\n[%s]\n", req.title.c_str(), req.body.c_str(), buttons.c_str());
    if (answer) return *answer;
    return std::nullopt;
}

}  // namespace halvo::platform
