// The page bridge: the application's top-level pages call commands and hear events. The message
// handler lives only in an isolated script world whose relay script (top frame of the app origin
// only) holds the window's invocation key; the page talks to the relay through document events.
#include <nlohmann/json.hpp>

#include <atomic>

#include "core/log.hpp"
#include "core/text.hpp"
#include "shell/gtk/gtk_internal.hpp"

namespace halvo::shell::gtk {
namespace {

constexpr const char* kWorld = "halvo-bridge";
constexpr const char* kHandler = "halvo";

// The page's own world: window.__HALVO__.invoke(command, args, options) -> Promise and
// window.__HALVO__.listen(event, callback) -> unlisten function.
constexpr const char* kPageScript = R"JS((() => {
  if (window.__HALVO__) return;
  const doc = document;
  const pending = new Map();
  const listeners = new Map();
  let next = 1;
  const base64 = (bytes) => {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  doc.addEventListener('halvo:reply', (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    const p = pending.get(m.id);
    if (!p) return;
    pending.delete(m.id);
    if (!m.ok) { p.reject(m.body); return; }
    let value;
    try { value = JSON.parse(m.body); } catch (err) { p.reject(String(err)); return; }
    p.resolve(value);
  });
  doc.addEventListener('halvo:event', (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    const set = listeners.get(m.event);
    if (!set) return;
    let payload = null;
    try { payload = JSON.parse(m.payload); } catch (_) {}
    for (const cb of [...set]) {
      try { cb({ event: m.event, payload }); } catch (err) { console.error(err); }
    }
  });
  const invoke = (command, args, options) => new Promise((resolve, reject) => {
    let payload, raw = false;
    if (args instanceof ArrayBuffer) {
      payload = base64(new Uint8Array(args)); raw = true;
    } else if (ArrayBuffer.isView(args)) {
      payload = base64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)); raw = true;
    } else {
      try { payload = JSON.stringify(args === undefined ? {} : args); } catch (err) { reject(String(err)); return; }
    }
    const headers = (options && options.headers) || {};
    const id = next++;
    pending.set(id, { resolve, reject });
    doc.dispatchEvent(new CustomEvent('halvo:invoke', {
      detail: JSON.stringify({ id, command: String(command), payload, raw, headers })
    }));
  });
  const listen = (event, callback) => {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (ev) => callback(ev);
    listeners.get(name).add(entry);
    return () => { const set = listeners.get(name); if (set) set.delete(entry); };
  };
  Object.defineProperty(window, '__HALVO__', {
    value: Object.freeze({ invoke, listen }), writable: false, configurable: false, enumerable: false
  });
})();)JS";

// The isolated world: the only holder of the message handler and the window's key.
constexpr const char* kRelayScript = R"JS((() => {
  const key = '@KEY@';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.halvo;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const doc = document;
  const reply = (id, ok, body) => doc.dispatchEvent(new CustomEvent('halvo:reply', {
    detail: JSON.stringify({ id, ok, body })
  }));
  doc.addEventListener('halvo:invoke', (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    if (!m || typeof m.id !== 'number') return;
    let headers = '{}';
    try { headers = JSON.stringify(m.headers || {}); } catch (_) {}
    post({ k: key, c: String(m.command), p: String(m.payload), r: m.raw === true, h: headers }).then(
      (answer) => { const s = String(answer); reply(m.id, s[0] === '1', s.slice(1)); },
      (err) => reply(m.id, false, String(err && err.message !== undefined ? err.message : err)));
  });
  globalThis.__halvoDeliver = (event, payload) => doc.dispatchEvent(new CustomEvent('halvo:event', {
    detail: JSON.stringify({ event, payload })
  }));
})();)JS";

// One page call awaiting its answer; answers on the main thread, once, and answers a call that
// was dropped unanswered with an error rather than leaving the page's promise open forever.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* ctx, std::string command)
        : reply_(webkit_script_message_reply_ref(reply)),
          ctx_(JSC_CONTEXT(g_object_ref(ctx))),
          command_(std::move(command)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        if (!answered_.exchange(true)) send(reply_, ctx_, false, command_ + ": no answer");
    }

    void answer(bool ok, std::string body) {
        if (answered_.exchange(true)) return;
        send(webkit_script_message_reply_ref(reply_), JSC_CONTEXT(g_object_ref(ctx_)), ok,
             std::move(body));
        release();
    }

  private:
    // Takes over one reference of reply and ctx.
    static void send(WebKitScriptMessageReply* reply, JSCContext* ctx, bool ok, std::string body) {
        post_to_main([reply, ctx, text = (ok ? "1" : "0") + std::move(body)] {
            GBytes* bytes = g_bytes_new(text.data(), text.size());
            JSCValue* v = jsc_value_new_string_from_bytes(ctx, bytes);
            g_bytes_unref(bytes);
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(reply);
            g_object_unref(ctx);
        });
    }
    // Drops this object's own references (from any thread, through the main loop).
    void release() {
        auto* reply = reply_;
        auto* ctx = ctx_;
        post_to_main([reply, ctx] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(ctx);
        });
        reply_ = nullptr;
        ctx_ = nullptr;
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* ctx_;
    std::string command_;
    std::atomic<bool> answered_{false};
};

std::optional<std::string> string_property(JSCValue* obj, const char* name) {
    JSCValue* v = jsc_value_object_get_property(obj, name);
    std::optional<std::string> out;
    if (v && jsc_value_is_string(v)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(v);
        gsize n = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
        out = std::string(data ? data : "", n);
        g_bytes_unref(bytes);
    }
    if (v) g_object_unref(v);
    return out;
}

bool bool_property(JSCValue* obj, const char* name) {
    JSCValue* v = jsc_value_object_get_property(obj, name);
    bool out = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
    if (v) g_object_unref(v);
    return out;
}

void refuse(WebKitScriptMessageReply* reply, const char* text) {
    webkit_script_message_reply_return_error_message(reply, text);
}

gboolean on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer data) {
    auto* w = static_cast<WindowView*>(data);
    if (!jsc_value_is_object(value)) {
        refuse(reply, "refused");
        return TRUE;
    }
    auto key = string_property(value, "k");
    const char* uri = webkit_web_view_get_uri(w->view);
    std::string app_prefix = std::string(kAppOrigin) + "/";
    // The relay of an application page is the only sender that knows the key.
    if (!key || *key != w->key || !uri ||
        std::string_view(uri).substr(0, app_prefix.size()) != app_prefix) {
        log::get("halvo_lib::shell")->warn("shell: refused a command call without the window key");
        refuse(reply, "refused");
        return TRUE;
    }
    InvokeRequest req;
    req.command = string_property(value, "c").value_or("");
    req.payload = string_property(value, "p").value_or("");
    req.raw_payload = bool_property(value, "r");
    req.window_label = w->label;
    if (req.raw_payload) {
        auto bytes = text::base64_decode(req.payload);
        if (!bytes) {
            refuse(reply, "invalid raw payload");
            return TRUE;
        }
        req.payload = std::move(*bytes);
    }
    auto headers =
        nlohmann::json::parse(string_property(value, "h").value_or("{}"), nullptr, false);
    if (headers.is_object())
        for (auto& [name, v] : headers.items())
            if (v.is_string()) req.headers[text::ascii_lower(name)] = v.get<std::string>();

    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), req.command);
    w->core->invoke(std::move(req), InvokeResponder([pending](bool ok, std::string body) {
                        pending->answer(ok, std::move(body));
                    }));
    return TRUE;
}

}  // namespace

void install_bridge(WindowView& w) {
    webkit_user_content_manager_register_script_message_handler_with_reply(w.content, kHandler,
                                                                           kWorld);
    g_signal_connect(w.content, "script-message-with-reply-received::halvo", G_CALLBACK(on_invoke),
                     &w);
    std::string app_pages = std::string(kAppOrigin) + "/*";
    const char* allow[] = {app_pages.c_str(), nullptr};
    std::string relay = kRelayScript;
    relay.replace(relay.find("@KEY@"), 5, w.key);
    auto* relay_script = webkit_user_script_new_for_world(
        relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, allow, nullptr);
    auto* page_script =
        webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(w.content, relay_script);
    webkit_user_content_manager_add_script(w.content, page_script);
    webkit_user_script_unref(relay_script);
    webkit_user_script_unref(page_script);
}

void deliver_to_page(WindowView& w, const std::string& event, const std::string& payload) {
    if (!g_utf8_validate(event.data(), static_cast<gssize>(event.size()), nullptr) ||
        !g_utf8_validate(payload.data(), static_cast<gssize>(payload.size()), nullptr)) {
        log::get("halvo_lib::shell")->warn("shell: an event that is not UTF-8 was dropped");
        return;
    }
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    // Only an application page's relay defines the function; other pages hear nothing.
    webkit_web_view_call_async_javascript_function(
        w.view, "if (typeof __halvoDeliver === 'function') __halvoDeliver(event, payload);", -1,
        g_variant_builder_end(&args), kWorld, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace halvo::shell::gtk
