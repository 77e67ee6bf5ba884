// Display texts of the sync cycle's failure kinds, with their size, duration and quoting rules.
#include "sync/sync_failures.hpp"

#include "core/text.hpp"

#include <unistd.h>

#include <cstdio>

namespace halvo::sync::sync_failure {
namespace {

std::string paused(bool pt, const std::string& en, const std::string& br) {
    return "sync paused: " + (pt ? br : en);
}

const char* kNoPathsEn =
    "A file on this computer is in the way of a teammate's change. Kaddis keeps both versions "
    "for you to choose.";
const char* kNoPathsPt =
    "Um arquivo neste computador está no caminho da alteração de um colega. O Kaddis guarda as "
    "duas versões para você escolher.";

std::string holder_name(const std::vector<Holder>& holders, std::uint32_t own_pid) {
    const Holder* chosen = &holders.front();
    for (const auto& h : holders)
        if (h.pid == own_pid) return "Kaddis";
    std::string name = chosen->name;
    const auto b = name.find_first_not_of(" \t\r\n");
    const auto e = name.find_last_not_of(" \t\r\n");
    name = b == std::string::npos ? std::string() : name.substr(b, e - b + 1);
    return name.empty() ? "process " + std::to_string(chosen->pid) : name;
}

std::string landing_stuck(const LandingStuck& f, bool pt, std::uint32_t own_pid) {
    if (f.paths.empty()) return paused(pt, kNoPathsEn, kNoPathsPt);
    const auto& first = f.paths.front();
    const std::string path = sync_failure::quoted(first.rel_path);
    std::string en, br;
    if (!first.holders.empty()) {
        const std::string who = holder_name(first.holders, own_pid);
        en = path + " could not be updated yet: it is open in " + who +
             ". Kaddis tries again every few minutes, and the rest of the Space keeps syncing.";
        br = path + " ainda não pôde ser atualizado: está aberto em " + who +
             ". O Kaddis tenta de novo a cada poucos minutos, e o resto do Space continua "
             "sincronizando.";
    } else {
        en = path +
             " could not be updated yet: another program is holding it open. Kaddis tries again "
             "every few minutes, and the rest of the Space keeps syncing.";
        br = path +
             " ainda não pôde ser atualizado: outro programa está segurando o arquivo. O Kaddis "
             "tenta de novo a cada poucos minutos, e o resto do Space continua sincronizando.";
    }
    if (f.paths.size() > 1) {
        const std::string n = std::to_string(f.paths.size() - 1);
        en += " " + n + " more files are waiting for the same reason.";
        br += " Mais " + n + " arquivos esperam pelo mesmo motivo.";
    }
    return paused(pt, en, br);
}

std::string checkout_refused(const CheckoutRefused& f, bool pt) {
    if (f.paths.empty()) return paused(pt, kNoPathsEn, kNoPathsPt);
    const std::string path = sync_failure::quoted(f.paths.front());
    if (f.paths.size() == 1)
        return paused(pt,
                      path +
                          " changed here and on a teammate's computer. Kaddis keeps both versions "
                          "for you to choose. The rest of the Space keeps syncing.",
                      path +
                          " mudou aqui e no computador de um colega. O Kaddis guarda as duas "
                          "versões para você escolher. O resto do Space continua sincronizando.");
    const std::string n = std::to_string(f.paths.size() - 1);
    return paused(pt,
                  path + " and " + n +
                      " more files changed here and on a teammate's computer. Kaddis keeps both "
                      "versions for you to choose. The rest of the Space keeps syncing.",
                  path + " e mais " + n +
                      " arquivos mudaram aqui e no computador de um colega. O Kaddis guarda as "
                      "duas versões para você escolher. O resto do Space continua "
                      "sincronizando.");
}

// Digits of a fraction with trailing zeros removed ("" when zero).
std::string fraction(std::uint64_t value, int digits) {
    if (value == 0) return "";
    std::string s = std::to_string(value);
    s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
    while (!s.empty() && s.back() == '0') s.pop_back();
    return "." + s;
}

}  // namespace

std::string quoted(std::string_view path) {
    return text::debug_quoted(path);
}

std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static constexpr const char* units[] = {"KB", "MB", "GB"};
    double v = static_cast<double>(bytes) / 1024.0;
    int i = 0;
    while (v >= 1024.0 && i < 2) {
        v /= 1024.0;
        ++i;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, units[i]);
    return buf;
}

std::string duration_text(std::chrono::nanoseconds d) {
    const std::uint64_t ns = static_cast<std::uint64_t>(d.count() < 0 ? 0 : d.count());
    if (ns >= 1'000'000'000)
        return std::to_string(ns / 1'000'000'000) + fraction(ns % 1'000'000'000, 9) + "s";
    if (ns >= 1'000'000) return std::to_string(ns / 1'000'000) + fraction(ns % 1'000'000, 6) + "ms";
    if (ns >= 1'000) return std::to_string(ns / 1'000) + fraction(ns % 1'000, 3) + "µs";
    return std::to_string(ns) + "ns";
}

std::string display(const SyncFailure& failure, bool pt, std::uint32_t own_pid) {
    return std::visit(
        [&](const auto& f) -> std::string {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, PushRaceLost>) {
                return "push lost the race " + std::to_string(f.rounds) +
                       " times: the Space moved under every attempt (" + f.last + ")";
            } else if constexpr (std::is_same_v<T, DriveFull>) {
                return "push refused: the org's drive is full (" + size_text(f.used) + " of " +
                       size_text(f.limit) + ")";
            } else if constexpr (std::is_same_v<T, PullRaceLost>) {
                return "local history moved during the pull; retrying next cycle";
            } else if constexpr (std::is_same_v<T, SpacePathRefused>) {
                if (f.form == SpacePathRefused::Form::outside_root)
                    return f.path + " is outside the Space folder";
                return f.path + (pt ? " é um atalho neste computador, não um arquivo ou pasta. "
                                      "Remova o atalho e tente de novo."
                                    : " is a shortcut on this computer, not a file or folder. "
                                      "Remove the shortcut and try again.");
            } else if constexpr (std::is_same_v<T, ConflictStorm>) {
                const std::string n = std::to_string(f.conflicts);
                return paused(pt,
                              "This computer's version of " + n +
                                  " files differs from the Space's. Kaddis is holding them "
                                  "instead of adding a copy of each for the team. Nothing is "
                                  "lost, and support has been told.",
                              "A versão deste computador de " + n +
                                  " arquivos está diferente da do Space. O Kaddis está segurando "
                                  "esses arquivos em vez de criar uma cópia de cada um para o "
                                  "time. Nada se perdeu, e o suporte já foi avisado.");
            } else if constexpr (std::is_same_v<T, UnrelatedHistory>) {
                return paused(pt,
                              "This computer's copy of the Space is out of step with the team. "
                              "Repair it in Settings.",
                              "A cópia deste Space neste computador está diferente da equipe. "
                              "Use Reparar em Configurações.");
            } else if constexpr (std::is_same_v<T, LandingStuck>) {
                return landing_stuck(f, pt, own_pid);
            } else if constexpr (std::is_same_v<T, MassDeleteRefused>) {
                const std::string d = std::to_string(f.deleted), t = std::to_string(f.total);
                return paused(pt,
                              "Deleting " + d + " of " + t +
                                  " files here would delete them for the whole team. Choose what "
                                  "happens in the Inbox.",
                              "Excluir " + d + " de " + t +
                                  " arquivos aqui excluiria esses arquivos para toda a equipe. "
                                  "Escolha o que fazer no Inbox.");
            } else if constexpr (std::is_same_v<T, ScaleAskPending>) {
                const std::string a = std::to_string(f.ask.age_days),
                                  n = std::to_string(f.ask.files);
                return paused(pt,
                              "A version from " + a + " days ago would replace " + n +
                                  " files. Choose what happens in the Inbox.",
                              "Uma versão de " + a + " dias atrás substituiria " + n +
                                  " arquivos. Escolha o que fazer no Inbox.");
            } else if constexpr (std::is_same_v<T, CheckoutRefused>) {
                return checkout_refused(f, pt);
            } else if constexpr (std::is_same_v<T, SuspendedMidCycle>) {
                return "the machine slept for " + duration_text(f.slept) + " during the sync";
            } else {
                return "this is a project you are not in, and another account on this computer "
                       "may own this folder; it waits until that person signs in";
            }
        },
        failure);
}

std::string display(const SyncFailure& failure, bool portuguese) {
    return display(failure, portuguese, static_cast<std::uint32_t>(::getpid()));
}

std::string_view kind_name(const SyncFailure& failure) {
    static constexpr std::string_view names[] = {
        "PushRaceLost",    "DriveFull",        "PullRaceLost",      "SpacePathRefused",
        "ConflictStorm",   "UnrelatedHistory", "LandingStuck",      "MassDeleteRefused",
        "ScaleAskPending", "CheckoutRefused",  "SuspendedMidCycle", "OtherAccountMayOwn"};
    return names[failure.index()];
}

}  // namespace halvo::sync::sync_failure
