// The command table: exactly the listed names with their modes, and exact matching.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dispatch/registry.hpp"

using namespace halvo::dispatch;

namespace {

std::map<std::string, Mode> listed_names() {
    std::ifstream in(HALVO_COMMAND_NAMES_FILE);
    std::map<std::string, Mode> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string name, mode;
        ls >> name >> mode;
        EXPECT_TRUE(out.emplace(name, mode == "sync" ? Mode::sync : Mode::async).second) << name;
    }
    return out;
}

}  // namespace

TEST(CommandTable, HoldsExactlyTheListedNamesWithTheirModes) {
    auto listed = listed_names();
    ASSERT_EQ(listed.size(), 599u);
    auto table = command_names();
    ASSERT_EQ(table.size, 599u);
    std::size_t sync = 0;
    for (const auto& c : table) {
        auto it = listed.find(std::string(c.name));
        ASSERT_NE(it, listed.end()) << c.name;
        EXPECT_EQ(c.mode, it->second) << c.name;
        sync += c.mode == Mode::sync;
    }
    EXPECT_EQ(sync, 40u);
    for (const auto& [name, mode] : listed) {
        const Command* c = table.find(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->name, name);
    }
}

TEST(CommandTable, MatchesWholeNamesOnly) {
    auto table = command_names();
    // Every listed name with one byte added, removed or changed is not a command (unless that
    // spelling is itself listed).
    auto listed = listed_names();
    for (const auto& [name, mode] : listed) {
        for (std::string variant :
             {name + "_", name + " ", name.substr(0, name.size() - 1), " " + name,
              std::string(1, static_cast<char>(name[0] - 32)) + name.substr(1)}) {
            if (listed.count(variant)) continue;
            EXPECT_EQ(table.find(variant), nullptr) << variant;
        }
    }
    EXPECT_EQ(table.find("list_teams")->name, "list_teams");
    EXPECT_EQ(table.find("list_team_members")->name, "list_team_members");
    EXPECT_EQ(table.find("sync_now")->name, "sync_now");
    EXPECT_EQ(table.find("sync_status")->name, "sync_status");
    EXPECT_EQ(table.find(""), nullptr);
    EXPECT_EQ(table.find(std::string(36, 'a')), nullptr);
    EXPECT_EQ(table.find("login")->name, "login");
    EXPECT_EQ(table.find("agent_list_archived_cohalvo_threads")->name.size(), 35u);
    EXPECT_EQ(table.find(std::string("greet\0", 6)), nullptr);
}
