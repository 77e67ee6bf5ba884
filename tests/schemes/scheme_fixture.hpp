// A vault with one Space of small files (hidden ones, links in and out, a folder, sparse big files)
// and a headless application with both schemes, a Space directory and a recording bridge.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "context/app_context.hpp"
#include "memory_space_directory.hpp"
#include "schemes/file_scheme.hpp"
#include "schemes/preview.hpp"
#include "shell/backend.hpp"
#include "support/test_support.hpp"

namespace halvo::test {

namespace fs = std::filesystem;

// Answers runtime files with "runtime:<path>" and records bridge calls.
class RecordingBridge : public schemes::HtmlAppBridge {
  public:
    shell::SchemeResponse runtime_file(const std::vector<std::string>& segments) override {
        return {200,
                {{"Content-Type", "text/javascript; charset=utf-8"}},
                "runtime:" + text::join(segments, "/")};
    }
    shell::SchemeResponse handle_bridge_request(const schemes::BridgeCall& call) override {
        std::lock_guard lk(mu);
        calls.push_back(call.segments);
        return {200,
                {{"Content-Type", "application/json; charset=utf-8"}},
                "{\"verb\":\"" + text::join(call.api_segments, "/") + "\"}"};
    }
    std::mutex mu;
    std::vector<std::vector<std::string>> calls;
};

inline void sparse_file(const fs::path& p, off_t size) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Every path below the root (links not followed) with its size and modification time.
inline std::map<std::string, std::pair<std::uintmax_t, long>> snapshot(const fs::path& root) {
    std::map<std::string, std::pair<std::uintmax_t, long>> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        out[it->path().string()] = {static_cast<std::uintmax_t>(st.st_size),
                                    st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec};
    }
    return out;
}

class SchemeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        space = vault.path() / "space";
        fs::create_directories(space / "docs/sub");
        fs::create_directories(space / "docs/channels");
        fs::create_directories(space / "docs/_kaddis");
        fs::create_directories(space / "channels");
        fs::create_directories(space / ".git");
        fs::create_directories(space / ".halvo");
        fs::create_directories(space / ".agents/orb/apps/x");
        fs::create_directories(space / "apps/board");
        fs::create_directories(vault.path() / "outside");
        write_text(space / "docs/a.png", "PNGDATA");
        write_text(space / "docs/pic.svg", "<svg/>");
        write_text(space / "docs/page.html",
                   "<html><head><title>t</title></head><body>x</body></html>");
        write_text(space / "docs/channels/x.png", "CHAN");
        write_text(space / "docs/_kaddis/kaddis.js", "on disk");
        write_text(space / "docs/notes.md", "# notes");
        write_text(space / "channels/x.png", "DERIVED");
        write_text(space / ".git/config", "[core]");
        write_text(space / ".halvo/project.json", "{}");
        write_text(space / ".env", "SECRET=1");
        write_text(space / ".agents/orb/apps/x/index.html", "<html><head></head></html>");
        write_text(space / ".agents/orb/apps/x/state.json", "{}");
        write_text(space / "apps/board/index.html", "<!doctype html><html><head></head></html>");
        write_text(space / "index.html", "<p>root page</p>");
        write_text(vault.path() / "outside/secret.txt", "OUTSIDE");
        fs::create_symlink(vault.path() / "outside/secret.txt", space / "out.txt");
        fs::create_symlink("../outside", space / "outdir");
        fs::create_symlink("docs/a.png", space / "in-link.png");
        fs::create_symlink(".git/config", space / "hidden-link.txt");
        sparse_file(space / "video.mp4", 30L << 20);
        sparse_file(space / "big.MD", 30L << 20);
        sparse_file(space / "huge.mp4", 2L << 30);

        directory = std::make_shared<MemorySpaceDirectory>();
        directory->add(project, {.root = space.string()});
        bridge = std::make_shared<RecordingBridge>();
        shell::Builder b;
        b.register_scheme(schemes::kFileScheme, schemes::file_scheme_handler)
            .register_scheme(schemes::kPreviewScheme, schemes::preview_scheme_handler);
        auto ctx = std::make_shared<context::AppContext>();
        b.context(ctx);
        app = b.build(shell::make_headless_backend());
        ctx->scheme_services.set(
            std::make_shared<schemes::SchemeServices>(schemes::SchemeServices{directory, bridge}));
        tokens = std::make_shared<schemes::PreviewTokens>(clock);
        ctx->preview_tokens.set(tokens);
    }

    shell::SchemeResponse fetch(const std::string& url) {
        shell::SchemeResponse got{-1, {}, {}};
        int answers = 0;
        app.fetch({.url = url}, [&](shell::SchemeResponse r) {
            got = std::move(r);
            ++answers;
        });
        EXPECT_EQ(answers, 1) << url;
        return got;
    }

    static std::optional<std::string> header(const shell::SchemeResponse& r,
                                             const std::string& name) {
        for (auto& [k, v] : r.headers)
            if (k == name) return v;
        return std::nullopt;
    }

    TempDir vault{"halvo-schemes"};
    fs::path space;
    Uuid project = Uuid::v4();
    std::shared_ptr<MemorySpaceDirectory> directory;
    std::shared_ptr<RecordingBridge> bridge;
    ManualClock clock;
    std::shared_ptr<schemes::PreviewTokens> tokens;
    shell::AppHandle app;
};

}  // namespace halvo::test
