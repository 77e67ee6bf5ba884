// The module layering (core <- platform <- db, shell, dispatch <- feature modules <- app; records a
// low shared module), checked from the CMake target links and every #include under src/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Graph = std::map<std::string, std::set<std::string>>;

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The halvo_* names in a text, without their prefix.
std::vector<std::string> halvo_names(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = text.find("halvo_"); at != std::string::npos;
         at = text.find("halvo_", at + 1)) {
        if (at > 0 && word_char(text[at - 1])) continue;
        std::size_t end = at + 6;
        while (end < text.size() && word_char(text[end])) ++end;
        out.push_back(text.substr(at + 6, end - at - 6));
    }
    return out;
}

struct Modules {
    // Module folder -> module folders its targets link.
    Graph links;
    // Module folders without a library target (header-only).
    std::set<std::string> header_only;
};

// Reads every src/<module>/**/CMakeLists.txt: the targets a module's CMake files declare belong to
// that module, and their links to other modules' targets are its edges.
Modules read_modules(const fs::path& src) {
    std::map<std::string, std::string> owner;  // target -> module folder
    std::map<std::string, std::vector<std::string>> target_links;
    Modules m;
    for (const auto& dir : fs::directory_iterator(src)) {
        if (!dir.is_directory()) continue;
        const std::string module = dir.path().filename().string();
        m.links[module];
        bool has_target = false;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
            if (e.path().filename() != "CMakeLists.txt") continue;
            const std::string text = read_file(e.path());
            for (const std::string cmd : {"add_library(", "add_executable("}) {
                for (auto at = text.find(cmd); at != std::string::npos;
                     at = text.find(cmd, at + 1)) {
                    auto names = halvo_names(text.substr(at, text.find(')', at) - at));
                    if (names.empty()) continue;
                    owner[names.front()] = module;
                    has_target = true;
                }
            }
            const std::string cmd = "target_link_libraries(";
            for (auto at = text.find(cmd); at != std::string::npos; at = text.find(cmd, at + 1)) {
                auto names = halvo_names(text.substr(at, text.find(')', at) - at));
                if (names.empty()) continue;
                auto& l = target_links[names.front()];
                l.insert(l.end(), names.begin() + 1, names.end());
            }
        }
        if (!has_target) m.header_only.insert(module);
    }
    for (const auto& [target, links] : target_links) {
        auto from = owner.find(target);
        if (from == owner.end()) continue;
        for (const auto& to : links) {
            auto it = owner.find(to);
            if (it != owner.end() && it->second != from->second)
                m.links[from->second].insert(it->second);
        }
    }
    return m;
}

std::set<std::string> reach(const Graph& g, const std::string& from) {
    std::set<std::string> seen;
    std::vector<std::string> todo{from};
    while (!todo.empty()) {
        auto cur = todo.back();
        todo.pop_back();
        auto it = g.find(cur);
        if (it == g.end()) continue;
        for (const auto& next : it->second)
            if (seen.insert(next).second) todo.push_back(next);
    }
    return seen;
}

const fs::path kSrc = fs::path(HALVO_SOURCE_DIR) / "src";

}  // namespace

TEST(Layering, ModuleLinksHaveNoCycle) {
    auto m = read_modules(kSrc);
    ASSERT_GT(m.links.size(), 10u);
    for (const auto& [module, _] : m.links)
        EXPECT_EQ(reach(m.links, module).count(module), 0u) << module << " reaches itself";
}

TEST(Layering, TheMechanismModulesReachOnlyWhatIsBelowThem) {
    auto m = read_modules(kSrc);
    // Everything each of these modules may reach, directly or through others.
    const std::map<std::string, std::set<std::string>> allowed = {
        {"core", {}},
        {"platform", {"core"}},
        {"records", {"core", "platform"}},
        {"shell", {"core", "platform"}},
        {"dispatch", {"core", "platform", "shell"}},
    };
    for (const auto& [module, may] : allowed) {
        ASSERT_TRUE(m.links.count(module)) << module;
        for (const auto& reached : reach(m.links, module))
            EXPECT_TRUE(may.count(reached)) << module << " reaches " << reached;
    }
    // The database layer sits beside the shell and the dispatcher, below every feature module.
    for (const auto& reached : reach(m.links, "db"))
        EXPECT_TRUE(reached != "shell" && reached != "dispatch" && reached != "app")
            << "db reaches " << reached;
}

TEST(Layering, NothingLinksTheApplication) {
    auto m = read_modules(kSrc);
    for (const auto& [module, links] : m.links)
        EXPECT_EQ(links.count("app"), 0u) << module << " links app";
}

namespace {

// The module folders a module's sources include headers of, each with the first file that does.
std::map<std::string, std::string> included_modules(const std::string& module) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(kSrc / module)) {
        auto ext = e.path().extension();
        if (ext != ".cpp" && ext != ".hpp") continue;
        std::istringstream in(read_file(e.path()));
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#include \"", 0) != 0) continue;
            auto target = line.substr(10);
            auto slash = target.find('/');
            if (slash == std::string::npos) continue;
            out.emplace(target.substr(0, slash), e.path().lexically_relative(kSrc).string());
        }
    }
    return out;
}

}  // namespace

// A module's sources include only its own headers and those of the modules it reaches through its
// links (and header-only folders), so an include can never climb above what the links allow.
TEST(Layering, IncludesStayWithinTheLinkedModules) {
    auto m = read_modules(kSrc);
    for (const auto& [module, _] : m.links) {
        auto may = reach(m.links, module);
        may.insert(module);
        for (const auto& [included, file] : included_modules(module)) {
            if (!m.links.count(included) || m.header_only.count(included)) continue;
            EXPECT_TRUE(may.count(included))
                << file << " includes " << included << "/ without linking it";
        }
    }
}

// A module links only modules whose headers it includes: a link nothing calls ties the module to
// more than it uses. core is the exception, as it carries the source include path for all.
TEST(Layering, ModulesLinkOnlyWhatTheyInclude) {
    auto m = read_modules(kSrc);
    for (const auto& [module, links] : m.links) {
        const auto included = included_modules(module);
        for (const auto& linked : links)
            EXPECT_TRUE(linked == "core" || included.count(linked))
                << module << " links " << linked << " but includes none of its headers";
    }
}

namespace {

// Every line of the C++ sources below `dir` that contains `needle`, as "file:line".
std::vector<std::string> lines_with(const fs::path& dir, const std::string& needle) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        auto ext = e.path().extension();
        // This file names the needles it looks for.
        if ((ext != ".cpp" && ext != ".hpp") || e.path().filename() == "layering_test.cpp")
            continue;
        std::istringstream in(read_file(e.path()));
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (line.find(needle) != std::string::npos)
                out.push_back(e.path().lexically_relative(dir.parent_path()).string() + ":" +
                              std::to_string(n));
    }
    return out;
}

}  // namespace

// Services are reached through the application context (context/app_context.hpp) alone: the
// type-keyed state is gone, and no code may bring a lookup by type back.
TEST(Layering, NoServiceIsLookedUpByType) {
    const fs::path tests = kSrc.parent_path() / "tests";
    for (const auto& dir : {kSrc, tests})
        for (const std::string needle : {".manage(", "try_state<", ".state<", "->state<"})
            for (const auto& at : lines_with(dir, needle))
                ADD_FAILURE() << at << " looks a service up by type (" << needle
                              << "); use the application context";
}

// The process-wide install functions are start-up steps of the process itself, never service
// slots; a new one fails here: add a context slot instead.
TEST(Layering, NoNewGlobalInstallSlot) {
    const std::set<std::string> left = {
        // Start-up steps of the process itself, not service slots.
        "install_exit_signals",
        "install_panic_hook",
        "install_desktop_dialogs",
        "install_bridge",
    };
    std::set<std::string> seen;
    for (const auto& e : fs::recursive_directory_iterator(kSrc)) {
        if (e.path().extension() != ".hpp") continue;
        const std::string text = read_file(e.path());
        for (auto at = text.find("install_"); at != std::string::npos;
             at = text.find("install_", at + 1)) {
            if (at > 0 && word_char(text[at - 1])) continue;
            auto end = at;
            while (end < text.size() && word_char(text[end])) ++end;
            // Only declarations of functions: a name followed by "(" after a return type.
            if (end >= text.size() || text[end] != '(') continue;
            auto before = text.rfind('\n', at);
            auto head = text.substr(before == std::string::npos ? 0 : before + 1,
                                    at - (before == std::string::npos ? 0 : before + 1));
            if (head.rfind("void ", 0) != 0) continue;
            const std::string name = text.substr(at, end - at);
            seen.insert(name);
            EXPECT_TRUE(left.count(name))
                << e.path().lexically_relative(kSrc).string() << " declares " << name
                << ": a new global install slot; give the service a slot in the application "
                   "context instead";
        }
    }
    // A slot that went away leaves the list too, so the list only shrinks.
    for (const auto& name : left) EXPECT_TRUE(seen.count(name)) << name << " is gone: drop it";
}
