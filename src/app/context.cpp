// Builds the application context and the shell's asset answers and call admission from it.
#include "app/context.hpp"

#include "assets/serve.hpp"
#include "core/log.hpp"

namespace halvo::app {
namespace {

class BoxedStore : public AssetStoreInterface {
  public:
    explicit BoxedStore(const assets::AssetStore& s) : store_(s) {}
    std::optional<std::string> lookup_asset(std::string_view key) const override {
        return store_.lookup_asset(key);
    }
    std::vector<std::pair<std::string_view, std::string_view>> iterate_assets() const override {
        return store_.iterate_assets();
    }
    std::vector<assets::CspHashSource> page_csp_hashes(std::string_view key) const override {
        return store_.page_csp_hashes(key);
    }
    const assets::AssetStore& store() const override { return store_; }

  private:
    const assets::AssetStore& store_;
};

}  // namespace

Context build_app_context(const assets::AssetStore& store) {
    Context c;
    c.config = webcontext::build_config();
    c.package = webcontext::package_info(c.config);
    c.access = webcontext::build_command_access();
    c.assets = std::make_shared<BoxedStore>(store);
    const auto& w = c.config.main_window;
    c.windows.push_back(shell::WindowConfig{.label = w.label,
                                            .title = w.title,
                                            .url = w.url,
                                            .width = static_cast<int>(w.width),
                                            .height = static_cast<int>(w.height)});
    c.content_security_policy = c.config.csp;
    return c;
}

std::optional<shell::SchemeResponse> serve_app_path(const Context& context,
                                                    const std::string& path) {
    auto answer = assets::serve_asset(
        context.assets->store(), path, context.content_security_policy,
        [](const std::string& line) { log::get("halvo_lib::assets")->debug("{}", line); });
    if (!answer) return std::nullopt;
    shell::SchemeResponse r;
    r.headers.emplace_back("Content-Type", answer->content_type);
    if (answer->content_security_policy)
        r.headers.emplace_back("Content-Security-Policy", *answer->content_security_policy);
    r.body = std::move(answer->body);
    return r;
}

shell::SchemeHandler app_scheme_handler(const Context& context) {
    auto ctx = std::make_shared<const Context>(context);
    return
        [ctx](const shell::AppHandle&, shell::SchemeRequest req, shell::SchemeResponder respond) {
            std::string origin = shell::kAppOrigin;
            if (req.url.rfind(origin, 0) != 0)
                return respond(shell::SchemeResponse{
                    404, {{"Content-Type", "text/plain"}}, "asset not found"});
            std::string path = req.url.substr(origin.size());
            if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
            auto answer = serve_app_path(*ctx, path);
            if (!answer)
                return respond(shell::SchemeResponse{
                    404, {{"Content-Type", "text/plain"}}, "asset not found"});
            respond(std::move(*answer));
        };
}

shell::InvokeHandler admitting(const Context& context, shell::InvokeHandler next) {
    auto access = std::make_shared<const webcontext::CommandAccess>(context.access);
    return [access, next = std::move(next)](const shell::AppHandle& app, shell::InvokeRequest req,
                                            shell::InvokeResponder responder) {
        // Every caller that reaches here is a page of the application's own origin: the bridge
        // drops calls of any other page before they are handed over.
        webcontext::Caller caller{req.window_label, req.window_label, true, {}};
        auto a = webcontext::admit(*access, req.command, caller);
        if (!a.admitted) return responder.reject(a.error);
        next(app, std::move(req), std::move(responder));
    };
}

}  // namespace halvo::app
