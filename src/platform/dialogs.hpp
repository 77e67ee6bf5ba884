// Native message dialogs. Without a display (or in tests) the dialog is written to standard error
// and answered by a scripted answer: set_scripted_answer(), else HALVO_DIALOG_ANSWER, else no answer.
// A desktop shell installs a provider that shows real dialogs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvo::platform {

struct DialogRequest {
    std::string title;
    std::string body;
    std::vector<std::string> buttons;  // labels, first is the default
};

// The label of the button chosen, or nothing when the dialog was closed or could not be shown.
using DialogProvider = std::function<std::optional<std::string>(const DialogRequest&)>;

std::optional<std::string> show_dialog(const DialogRequest& req);
void set_dialog_provider(DialogProvider provider);
// Scripted answer for headless runs: the label to answer with (nothing = closed).
void set_scripted_answer(std::optional<std::string> label);

}  // namespace halvo::platform
