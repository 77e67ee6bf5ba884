// The shell's shared core: builder, handle, run events, schemes, events and the global handle.
#include <mutex>

#include "core/log.hpp"
#include "shell/backend.hpp"

namespace halvo::shell {
namespace {

std::mutex global_mu;
std::optional<AppHandle> global_handle;

std::string scheme_of(const std::string& url) {
    auto pos = url.find(':');
    return pos == std::string::npos ? std::string() : url.substr(0, pos);
}

}  // namespace

void set_global_app_handle(const AppHandle& h) {
    std::lock_guard lk(global_mu);
    if (!global_handle) global_handle = h;
}

std::optional<AppHandle> global_app_handle() {
    std::lock_guard lk(global_mu);
    return global_handle;
}

// ---- Builder ----

Builder& Builder::plugin(Plugin p) {
    plugins_.push_back(std::move(p));
    return *this;
}
Builder& Builder::register_scheme(const std::string& scheme, SchemeHandler handler) {
    schemes_[scheme] = std::move(handler);
    return *this;
}
Builder& Builder::on_page_load(PageLoadHook hook) {
    page_load_ = std::move(hook);
    return *this;
}
Builder& Builder::on_navigation(NavigationHook hook) {
    navigation_ = std::move(hook);
    return *this;
}
Builder& Builder::setup(SetupFn fn) {
    setup_ = std::move(fn);
    return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
    invoke_ = std::move(handler);
    return *this;
}
Builder& Builder::window(WindowConfig config) {
    windows_.push_back(std::move(config));
    return *this;
}
Builder& Builder::assets(AssetResolver resolver) {
    assets_ = std::move(resolver);
    return *this;
}

Builder& Builder::context(std::shared_ptr<context::AppContext> ctx) {
    context_ = std::move(ctx);
    return *this;
}

AppHandle Builder::build(std::unique_ptr<Backend> backend) {
    auto core = std::make_shared<AppCore>(std::move(*this), std::move(backend));
    core->backend().attach(*core);
    for (auto& w : core->declared_windows()) core->backend().create_window(w);
    core->run_setup();
    return core->handle();
}

// ---- AppCore ----

AppCore::AppCore(Builder builder, std::unique_ptr<Backend> backend)
    : builder_(std::move(builder)), backend_(std::move(backend)) {
    for (auto& w : builder_.windows_) configs_[w.label] = w;
}

void AppCore::run_setup() {
    if (builder_.setup_) builder_.setup_(handle());
}

void AppCore::window_created(const std::string& label) {
    std::lock_guard lk(mu_);
    windows_.insert(label);
}

void AppCore::window_destroyed(const std::string& label) {
    {
        std::lock_guard lk(mu_);
        windows_.erase(label);
    }
    dispatch(RunEvent{RunEventKind::window_destroyed, label, 0});
}

void AppCore::page_load(const std::string& label, PageLoadStage stage) {
    if (builder_.page_load_) builder_.page_load_(handle(), label, stage);
}

bool AppCore::navigation_allowed(const std::string& label, const std::string& url) {
    return !builder_.navigation_ || builder_.navigation_(label, url);
}

bool AppCore::has_scheme(const std::string& scheme) const {
    return scheme == kAppScheme || builder_.schemes_.count(scheme) > 0;
}

std::vector<std::string> AppCore::schemes() const {
    std::vector<std::string> out{kAppScheme};
    for (auto& [name, _] : builder_.schemes_)
        if (name != kAppScheme) out.push_back(name);
    return out;
}

void AppCore::serve(SchemeRequest req, SchemeResponder respond) {
    auto scheme = scheme_of(req.url);
    // A handler registered for the application's own scheme (the embedded asset store with each
    // page's policy) answers it in place of the asset resolver.
    if (scheme == kAppScheme && !builder_.schemes_.count(kAppScheme)) {
        std::string path = req.url.substr(std::string(kAppOrigin).size());
        if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
        while (!path.empty() && path.front() == '/') path.erase(0, 1);
        if (path.empty()) path = "index.html";
        std::optional<Asset> asset;
        if (builder_.assets_ && req.url.rfind(kAppOrigin, 0) == 0) asset = builder_.assets_(path);
        if (!asset) return respond(SchemeResponse{404, {}, {}});
        return respond(SchemeResponse{200, {{"Content-Type", asset->mime}}, std::move(asset->bytes)});
    }
    auto it = builder_.schemes_.find(scheme);
    if (it == builder_.schemes_.end()) return respond(SchemeResponse{404, {}, {}});
    it->second(handle(), std::move(req), std::move(respond));
}

void AppCore::invoke(InvokeRequest req, InvokeResponder responder) {
    if (!builder_.invoke_) return responder.reject("no command handler");
    builder_.invoke_(handle(), std::move(req), std::move(responder));
}

void AppCore::emit(const std::optional<std::string>& label, const std::string& event, const std::string& payload) {
    std::vector<std::function<void(const std::string&, const std::string&, const std::string&)>> ls;
    std::vector<std::string> targets;
    {
        std::lock_guard lk(mu_);
        ls = listeners_;
        if (label) {
            if (windows_.count(*label)) targets.push_back(*label);
        } else {
            targets.assign(windows_.begin(), windows_.end());
        }
    }
    for (auto& l : ls) l(label.value_or(""), event, payload);
    // Emitting only posts to the main loop: a thread that holds a lock never waits for it.
    auto self = shared_from_this();
    backend_->post([self, targets, event, payload] {
        for (auto& t : targets) self->backend_->deliver_event(t, event, payload);
    });
}

void AppCore::add_listener(std::function<void(const std::string&, const std::string&, const std::string&)> fn) {
    std::lock_guard lk(mu_);
    listeners_.push_back(std::move(fn));
}

std::vector<std::string> AppCore::window_labels() const {
    std::lock_guard lk(mu_);
    return {windows_.begin(), windows_.end()};
}

bool AppCore::has_window(const std::string& label) const {
    std::lock_guard lk(mu_);
    return windows_.count(label) > 0;
}

std::optional<WindowConfig> AppCore::window_config(const std::string& label) const {
    std::lock_guard lk(mu_);
    auto it = configs_.find(label);
    if (it == configs_.end()) return std::nullopt;
    return it->second;
}

void AppCore::dispatch(const RunEvent& ev) {
    if (!on_event_) return;
    try {
        on_event_(handle(), ev);
    } catch (const std::exception& e) {
        log::get("halvo_lib")->error("run-event handler failed: {}", display_chain(e));
    }
}

void AppCore::request_exit(int code) {
    auto self = shared_from_this();
    backend_->post([self, code] {
        self->dispatch(RunEvent{RunEventKind::exit_requested, {}, code});
        // A second request while the loop is already ending changes nothing further.
        if (self->exiting_.exchange(true)) return;
        self->exit_code_ = code;
        self->backend_->quit_loop();
    });
}

int AppCore::run(RunEventHandler on_event) {
    on_event_ = std::move(on_event);
    dispatch(RunEvent{RunEventKind::ready, {}, 0});
    backend_->run_loop();
    dispatch(RunEvent{RunEventKind::exit, {}, exit_code_});
    return exit_code_;
}

// ---- AppHandle ----

void AppHandle::emit(const std::string& event, const std::string& payload_json) const {
    core_->emit(std::nullopt, event, payload_json);
}
void AppHandle::emit_to(const std::string& label, const std::string& event, const std::string& payload_json) const {
    core_->emit(label, event, payload_json);
}
void AppHandle::listen(
    std::function<void(const std::string&, const std::string&, const std::string&)> fn) const {
    core_->add_listener(std::move(fn));
}
std::vector<std::string> AppHandle::window_labels() const { return core_->window_labels(); }
bool AppHandle::has_window(const std::string& label) const { return core_->has_window(label); }
void AppHandle::create_window(const WindowConfig& config) const {
    auto core = core_;
    core->backend().post([core, config] { core->backend().create_window(config); });
}
void AppHandle::close_window(const std::string& label) const {
    auto core = core_;
    core->backend().post([core, label] { core->backend().close_window(label); });
}
void AppHandle::show_window(const std::string& label) const {
    auto core = core_;
    core->backend().post([core, label] { core->backend().show_window(label); });
}
void AppHandle::hide_window(const std::string& label) const {
    auto core = core_;
    core->backend().post([core, label] { core->backend().hide_window(label); });
}
void AppHandle::request_exit(int code) const { core_->request_exit(code); }
void AppHandle::run_on_main(std::function<void()> fn) const { core_->backend().post(std::move(fn)); }
context::AppContext* AppHandle::context() const { return core_->context(); }
void AppHandle::invoke(InvokeRequest req, InvokeResponder responder) const {
    core_->invoke(std::move(req), std::move(responder));
}
void AppHandle::fetch(SchemeRequest req, SchemeResponder responder) const {
    core_->serve(std::move(req), std::move(responder));
}
bool AppHandle::headless() const { return core_->backend().headless(); }

int run(const AppHandle& app, RunEventHandler on_event) { return app.core().run(std::move(on_event)); }

}  // namespace halvo::shell
