// The fixture of the path-move tests: a workspace of two Spaces with real repositories on the real
// server, documents written, committed and indexed, and the checks every case ends with.
#pragma once

#include "path_moves/moves.hpp"
#include "platform/fs.hpp"
#include "support/space_repos_fixture.hpp"

namespace halvo::path_moves::moves_test {
namespace fs = std::filesystem;

inline std::string run(const std::string& cmd) {
    return test::run_command(cmd);
}

class PathMoves : public test::SpaceReposFixture {
  protected:
    void SetUp() override {
        SpaceReposFixture::SetUp();
        space = add_space("s");
        other = add_space("o");
    }
    MoveContext ctx(const spaces::Project& p) {
        return MoveContext{pool(), workspace, p, who, nullptr};
    }
    std::string read(const spaces::Project& p, const std::string& rel) {
        return *platform::read_file(folder(p) / rel);
    }
    std::string log(const spaces::Project& p) { return SpaceReposFixture::log(p, "%s%x09%an"); }

    spaces::Project space, other;
    identity::LocalUser who{Uuid::v4(), std::nullopt, "Ann", "ann@example.com"};
};

}  // namespace halvo::path_moves::moves_test
