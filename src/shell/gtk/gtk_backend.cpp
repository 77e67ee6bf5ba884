// The GTK + WebKitGTK shell: windows by label (a web view in a GTK window), the GLib main loop,
// page-load reports and the navigation hook; schemes and the page bridge live beside it.
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "core/error.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "platform/desktop.hpp"
#include "platform/dialogs.hpp"
#include "shell/opener.hpp"
#include "shell/gtk/gtk_internal.hpp"

namespace halvo::shell::gtk {

void post_to_main(std::function<void()> fn) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            try {
                (*static_cast<std::function<void()>*>(p))();
            } catch (const std::exception& e) {
                log::get("halvo_lib::shell")->error("main-loop task failed: {}", display_chain(e));
            }
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

namespace {

class GtkBackend : public Backend {
  public:
    GtkBackend() : loop_(g_main_loop_new(nullptr, FALSE)), alive_(std::make_shared<bool>(true)) {}

    ~GtkBackend() override {
        *alive_ = false;
        // Windows still open die with the backend; the core is going away and hears nothing.
        closing_all_ = true;
        while (!windows_.empty()) gtk_widget_destroy(windows_.begin()->second->window);
        g_main_loop_unref(loop_);
    }

    void attach(AppCore& core) override {
        core_ = &core;
        ensure_schemes(core.schemes());
    }

    void create_window(const WindowConfig& config) override {
        if (windows_.count(config.label)) return;
        auto w = std::make_unique<WindowView>();
        w->core = core_;
        w->label = config.label;
        w->key = random_text(32, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        w->content = webkit_user_content_manager_new();
        install_bridge(*w);
        w->view =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared_web_context(),
                                         "user-content-manager", w->content, nullptr));
        g_object_set_data(G_OBJECT(w->view), kViewData, w.get());
        // Scripts may ask for new windows without a user gesture; the navigation hook decides.
        webkit_settings_set_javascript_can_open_windows_automatically(
            webkit_web_view_get_settings(w->view), TRUE);
        w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(w->window), config.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(w->window), config.width, config.height);
        gtk_window_set_decorated(GTK_WINDOW(w->window), config.decorations);
        gtk_window_set_keep_above(GTK_WINDOW(w->window), config.always_on_top);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w->window), config.skip_taskbar);
        gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

        auto* raw = w.get();
        g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), this);
        g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), this);
        g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), raw);
        g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
        g_signal_connect(w->view, "create", G_CALLBACK(on_create), raw);
        g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                         raw);
        g_object_set_data(G_OBJECT(w->window), kViewData, raw);
        windows_.emplace(config.label, std::move(w));
        core_->window_created(config.label);

        gtk_widget_show(GTK_WIDGET(raw->view));
        if (config.visible) gtk_widget_show(raw->window);
        webkit_web_view_load_uri(raw->view, window_url(config.url).c_str());
    }

    void close_window(const std::string& label) override {
        auto it = windows_.find(label);
        if (it != windows_.end()) gtk_widget_destroy(it->second->window);
    }

    void show_window(const std::string& label) override {
        auto it = windows_.find(label);
        if (it == windows_.end()) return;
        gtk_widget_show(it->second->window);
        gtk_window_present(GTK_WINDOW(it->second->window));
    }

    void hide_window(const std::string& label) override {
        auto it = windows_.find(label);
        if (it != windows_.end()) gtk_widget_hide(it->second->window);
    }

    void deliver_event(const std::string& label, const std::string& event,
                       const std::string& payload) override {
        auto it = windows_.find(label);
        if (it != windows_.end()) deliver_to_page(*it->second, event, payload);
    }

    void post(std::function<void()> fn) override {
        // Work posted for a backend that is gone is dropped (another app may run the loop later).
        std::weak_ptr<bool> alive = alive_;
        post_to_main([alive, fn = std::move(fn)] {
            if (auto a = alive.lock(); a && *a) fn();
        });
    }

    void run_loop() override {
        if (!quit_) g_main_loop_run(loop_);
    }

    void quit_loop() override {
        quit_ = true;
        g_main_loop_quit(loop_);
    }

    bool headless() const override { return false; }

  private:
    static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
        auto* w = static_cast<WindowView*>(g_object_get_data(G_OBJECT(widget), kViewData));
        if (w)
            static_cast<GtkBackend*>(self)->core_->dispatch(
                RunEvent{RunEventKind::window_close_requested, w->label, 0});
        return FALSE;  // the window closes; its destruction is reported
    }

    static void on_destroy(GtkWidget* widget, gpointer self) {
        auto* b = static_cast<GtkBackend*>(self);
        auto* w = static_cast<WindowView*>(g_object_get_data(G_OBJECT(widget), kViewData));
        if (!w) return;
        g_object_set_data(G_OBJECT(widget), kViewData, nullptr);
        g_object_set_data(G_OBJECT(w->view), kViewData, nullptr);
        g_signal_handlers_disconnect_by_data(w->view, w);
        g_signal_handlers_disconnect_by_data(w->content, w);
        g_object_unref(w->content);
        std::string label = w->label;
        b->windows_.erase(label);
        if (!b->closing_all_) b->core_->window_destroyed(label);
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* w = static_cast<WindowView*>(data);
        if (event == WEBKIT_LOAD_STARTED) w->core->page_load(w->label, PageLoadStage::started);
        if (event == WEBKIT_LOAD_FINISHED) w->core->page_load(w->label, PageLoadStage::finished);
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        auto* w = static_cast<WindowView*>(data);
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string url = uri ? uri : "";
        if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
            guint mods = webkit_navigation_action_get_modifiers(action);
            LinkClick click{url, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                            static_cast<int>(webkit_navigation_action_get_mouse_button(action)),
                            (mods & GDK_CONTROL_MASK) != 0, (mods & GDK_SHIFT_MASK) != 0, (mods & GDK_MOD1_MASK) != 0,
                            (mods & (GDK_META_MASK | GDK_SUPER_MASK)) != 0};
            if (opener_takes_click(click)) {
                platform::open_with_system(url);
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        if (!w->core->navigation_allowed(w->label, url)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }

    // A page's window.open: the hook hears it (and logs a refusal), but no window ever opens in the
    // application for a page; the application opens its windows by label.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* w = static_cast<WindowView*>(data);
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        w->core->navigation_allowed(w->label, uri ? uri : "");
        return nullptr;
    }

    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
        auto* w = static_cast<WindowView*>(data);
        log::get("halvo_lib::shell")
            ->error("shell: the web process of window {} ended ({})", w->label,
                    reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated");
    }

    AppCore* core_ = nullptr;
    GMainLoop* loop_;
    std::shared_ptr<bool> alive_;
    std::map<std::string, std::unique_ptr<WindowView>> windows_;
    bool closing_all_ = false;
    bool quit_ = false;
};

bool display_ready() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    // GTK opens its display once per process.
    static const bool ready = gtk_init_check(nullptr, nullptr) == TRUE;
    return ready;
}

}  // namespace

}  // namespace halvo::shell::gtk

namespace halvo::shell {

std::unique_ptr<Backend> make_gtk_backend_if_available() {
    if (!gtk::display_ready()) return nullptr;
    return std::make_unique<gtk::GtkBackend>();
}

void install_desktop_dialogs() {
    if (!gtk::display_ready()) return;
    auto owner = std::this_thread::get_id();
    platform::set_dialog_provider([owner](const platform::DialogRequest& req) -> std::optional<std::string> {
        if (std::this_thread::get_id() != owner) return std::nullopt;
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE,
                                                   "%s", req.title.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", req.body.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), req.title.c_str());
        for (std::size_t i = 0; i < req.buttons.size(); ++i)
            gtk_dialog_add_button(GTK_DIALOG(dialog), req.buttons[i].c_str(), static_cast<gint>(i));
        gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        while (gtk_events_pending()) gtk_main_iteration();
        if (answer < 0 || static_cast<std::size_t>(answer) >= req.buttons.size()) return std::nullopt;
        return req.buttons[static_cast<std::size_t>(answer)];
    });
}

}  // namespace halvo::shell
