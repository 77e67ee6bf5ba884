// Recovery texts in both languages, the question with its watchdog, and the exit with a boot
// report.
#include "db/recovery.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "health/health.hpp"
#include "paths/smoke.hpp"
#include "platform/dialogs.hpp"

namespace halvo::db {

namespace {

std::mutex probe_mu;
std::function<bool()> probe;

constexpr const char* kExplanationEn =
    "You can quit and install the latest Kaddis, or rebuild the data here. Your documents are "
    "safe. "
    "Rebuilding brings back your documents, channels and email. It does not bring back agent "
    "history, manual ordering, favorites, pins, or local recordings and dictations.\n\nKaddis "
    "saves "
    "a copy of the current data first. Rebuilding can take a few minutes.";
constexpr const char* kExplanationPt =
    "Você pode fechar e instalar o Kaddis mais recente, ou reconstruir os dados aqui. Seus "
    "documentos estão seguros. A reconstrução traz de volta seus documentos, canais e e-mails. Ela "
    "não traz de volta o histórico dos agentes, a ordem manual, favoritos, itens fixados, nem "
    "gravações e ditados locais.\n\nO Kaddis salva uma cópia dos dados atuais antes. A "
    "reconstrução "
    "pode levar alguns minutos.";

std::string joined(const std::vector<std::int64_t>& versions) {
    std::string out;
    for (auto v : versions) out += (out.empty() ? "" : ", ") + std::to_string(v);
    return out;
}

}  // namespace

std::string bracketed_versions(const std::vector<std::int64_t>& versions) {
    return "[" + joined(versions) + "]";
}

std::string describe_schema_breaks(const std::optional<NewerIndex>& newer) {
    if (!newer) return "";
    std::string text =
        "This computer's local index was written by a newer version of Kaddis (it carries change" +
        std::string(newer->versions.size() == 1 ? "" : "s") + " " + joined(newer->versions) +
        ") and this version cannot read it:\n";
    for (const auto& r : newer->reasons) text += "\n  • " + r;
    return text;
}

void set_ui_language_probe(std::function<bool()> speaks_portuguese) {
    std::lock_guard lk(probe_mu);
    probe = std::move(speaks_portuguese);
}

bool recovery_speaks_portuguese() {
    std::function<bool()> p;
    {
        std::lock_guard lk(probe_mu);
        p = probe;
    }
    return p ? p() : false;
}

bool ask_rebuild(const std::string& title, const std::string& body) {
    if (paths::smoke_boot_enabled()) return false;
    // An unattended start must not wait forever: the watchdog ends the process unless answered.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::thread([answered] {
        std::this_thread::sleep_for(kRebuildQuestionUnattendedLimit);
        if (answered->load()) return;
        end_unattended_rebuild_question();
    }).detach();
    bool pt = recovery_speaks_portuguese();
    std::string rebuild = pt ? "Reconstruir" : "Rebuild";
    std::string quit = pt ? "Sair" : "Quit";
    auto choice = platform::show_dialog(
        {title, body + "\n\n" + (pt ? kExplanationPt : kExplanationEn), {rebuild, quit}});
    answered->store(true);
    return choice && *choice == rebuild;
}

void end_unattended_rebuild_question() {
    const auto secs = static_cast<long long>(kRebuildQuestionUnattendedLimit.count());
    std::fprintf(stderr, "halvo: rebuild question unattended for %llds — exiting\n", secs);
    // Nothing was changed, but the start did not happen either: a failed boot with its report,
    // not a clean exit that a supervisor or a script would take for success.
    auto body = "The question whether to rebuild this computer's local index went unanswered for " +
                std::to_string(secs) +
                " s. Kaddis closed without changing anything; open it again to answer.";
    if (auto path = health::append_boot_failure_log(
            health::format_boot_report("Kaddis closed an unanswered question.", body)))
        std::fprintf(stderr, "halvo: report written to %s\n", path->string().c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

bool ask_rebuild_newer_index() {
    if (recovery_speaks_portuguese())
        return ask_rebuild(
            "Estes dados foram salvos por um Kaddis mais novo",
            "Os dados do Kaddis neste computador foram salvos por uma versão mais nova, "
            "e esta versão não consegue abri-los.");
    return ask_rebuild("This data was saved by a newer Kaddis",
                       "This computer's Kaddis data was saved by a newer version, and this version "
                       "can't open it.");
}

std::string failed_migration_title() {
    return recovery_speaks_portuguese() ? "O Kaddis não conseguiu atualizar seus dados"
                                        : "Kaddis couldn't update your data";
}

std::string failed_migration_body() {
    return recovery_speaks_portuguese()
               ? "O Kaddis não conseguiu atualizar os dados deste computador para a nova versão."
               : "Kaddis couldn't update this computer's data to the new version.";
}

void close_without_changes(const std::string& title, const std::string& body) {
    std::fprintf(stderr, "halvo: %s\n%s\n", title.c_str(), body.c_str());
    if (auto path = health::append_boot_failure_log(health::format_boot_report(title, body)))
        std::fprintf(stderr, "halvo: report written to %s\n", path->string().c_str());
    std::fflush(nullptr);
    if (paths::smoke_boot_enabled()) {
        paths::report_smoke_result(false, title);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    std::_Exit(0);
}

}  // namespace halvo::db
