// The headless shell: a main-loop queue on the thread that runs it, and windows that exist by label
// and "load" their page by fetching it through the application's own origin.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "shell/backend.hpp"

namespace halvo::shell {
namespace {

class HeadlessBackend : public Backend {
public:
    void attach(AppCore& core) override { core_ = &core; }

    void create_window(const WindowConfig& config) override {
        if (core_->has_window(config.label)) return;
        core_->window_created(config.label);
        auto label = config.label;
        std::string url = config.url.find("://") != std::string::npos
                              ? config.url
                              : std::string(kAppOrigin) + "/" + config.url;
        if (!core_->navigation_allowed(label, url)) return;
        auto* core = core_;
        post([core, label, url] {
            core->page_load(label, PageLoadStage::started);
            SchemeRequest req;
            req.url = url;
            req.webview_label = label;
            core->serve(std::move(req), [core, label](SchemeResponse resp) {
                if (resp.status >= 200 && resp.status < 300)
                    core->backend().post([core, label] { core->page_load(label, PageLoadStage::finished); });
            });
        });
    }

    void close_window(const std::string& label) override {
        if (!core_->has_window(label)) return;
        core_->window_destroyed(label);
    }

    void show_window(const std::string&) override {}
    void hide_window(const std::string&) override {}

    void deliver_event(const std::string&, const std::string&, const std::string&) override {}

    void post(std::function<void()> fn) override {
        std::lock_guard lk(mu_);
        queue_.push_back(std::move(fn));
        cv_.notify_one();
    }

    void run_loop() override {
        std::unique_lock lk(mu_);
        while (!quit_) {
            cv_.wait(lk, [&] { return quit_ || !queue_.empty(); });
            while (!queue_.empty() && !quit_) {
                auto fn = std::move(queue_.front());
                queue_.pop_front();
                lk.unlock();
                fn();
                lk.lock();
            }
        }
    }

    void quit_loop() override {
        std::lock_guard lk(mu_);
        quit_ = true;
        cv_.notify_all();
    }

    bool headless() const override { return true; }

private:
    AppCore* core_ = nullptr;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool quit_ = false;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace halvo::shell
