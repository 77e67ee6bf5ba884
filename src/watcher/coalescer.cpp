// The coalescing loop: each turn waits on the channel and the armed deadlines at once (through the
// injected clock), handles the first that is ready, and starts the next turn.
#include "watcher/coalescer.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <set>

#include "core/log.hpp"
#include "core/text.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

using Mono = Clock::MonoTime;

auto watcher_log() {
    return log::get("halvo_lib::watcher");
}

// How long an idle turn sleeps before it looks again (only a message or a close ends it early).
constexpr std::chrono::hours kIdleSleep{24};

struct LossDeadlines {
    Mono quiet;
    Mono cap;
};

}  // namespace

bool exists_with_exact_name(const fs::path& path) {
    if (!path.has_filename() || !path.has_parent_path()) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }
    const std::string want = text::nfc(text::utf8_lossy(path.filename().string()));
    DIR* d = ::opendir(path.parent_path().c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        if (text::nfc(text::utf8_lossy(e->d_name)) == want) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

void run_coalescer(const CoalescerHooks& hooks, WatchChannel& rx) {
    Clock& clock = *hooks.clock;
    ChangeBatch pending;
    std::map<std::string, std::uint32_t> retries;
    Mono batch_deadline = clock.monotonic();
    std::optional<LossDeadlines> loss;

    auto put = [&](const std::string& path, bool gone) {
        if (pending.empty()) batch_deadline = clock.monotonic() + kBatchDeadline;
        pending.insert_or_assign(path, gone);
    };

    auto flush = [&] {
        ChangeBatch batch;
        batch.swap(pending);
        auto again = hooks.apply_batch(batch);
        std::set<std::string> returned(again.begin(), again.end());
        for (auto it = retries.begin(); it != retries.end();)
            it = returned.count(it->first) ? std::next(it) : retries.erase(it);
        for (const auto& path : again) {
            auto& count = retries[path];
            ++count;
            if (count > kRetryLimit) {
                watcher_log()->warn(
                    "watcher: {} still changing after {} passes; leaving it to the next event or "
                    "reconcile",
                    path, kRetryLimit);
                retries.erase(path);
                continue;
            }
            put(path, false);
        }
    };

    for (;;) {
        const Mono turn_start = clock.monotonic();
        std::optional<Mono> wake;
        auto earliest = [&](Mono t) { wake = wake ? std::min(*wake, t) : t; };
        if (!pending.empty()) {
            earliest(turn_start + kQuietPeriod);
            earliest(batch_deadline);
        }
        if (loss) earliest(std::min(loss->quiet, loss->cap));

        CancellationToken token = rx.arm();
        if (!token.is_cancelled()) {
            if (!wake) {
                clock.sleep_for(kIdleSleep, token);
            } else if (auto now = clock.monotonic(); *wake > now) {
                clock.sleep_for(*wake - now, token);
            }
        }

        if (auto m = rx.try_recv()) {
            if (m->kind == WatchMessage::Kind::Changed) {
                bool gone = m->gone;
                auto held = pending.find(m->rel_path);
                // A later removal always wins; a later change wins over a removal only when the
                // path really exists again, under exactly that name.
                if (held != pending.end() && held->second && !gone)
                    gone = !exists_with_exact_name(hooks.root / fs::path(m->rel_path));
                put(m->rel_path, gone);
            } else {
                watcher_log()->warn(
                    "watcher: OS events were lost ({}); scheduling a workspace reconcile",
                    m->reason);
                const Mono now = clock.monotonic();
                if (!loss)
                    loss = LossDeadlines{now + kLossQuiet, now + kLossCap};
                else
                    loss->quiet = std::min(loss->cap, now + kLossQuiet);
            }
            continue;
        }
        if (rx.finished()) {
            if (!pending.empty()) {
                ChangeBatch batch;
                batch.swap(pending);
                (void)hooks.apply_batch(batch);
            }
            return;
        }
        const Mono now = clock.monotonic();
        if (!pending.empty() && (now >= turn_start + kQuietPeriod || now >= batch_deadline)) {
            flush();
            continue;
        }
        if (loss && now >= std::min(loss->quiet, loss->cap)) {
            loss.reset();
            watcher_log()->warn("watcher: running the loss-recovery reconcile of workspace {}",
                                hooks.workspace_id.hyphenated());
            hooks.spawn_reconcile();
        }
    }
}

}  // namespace halvo::watcher
