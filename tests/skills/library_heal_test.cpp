// heal_skill_library on real repositories: changed, deleted and new skills, spared skills, library
// files, the index and branch guards, and the safe forms (no link followed, no saved copy
// replaced, the index put back when the branch cannot move).
#include <gtest/gtest.h>
#include <unistd.h>

#include "git/repository.hpp"
#include "git/staging.hpp"
#include "platform/fs.hpp"
#include "skills/library_heal.hpp"
#include "support/test_support.hpp"

namespace halvo::skills {
namespace {
namespace fs = std::filesystem;

const std::string kMessage =
    "halvo: keep the workspace skill library as shared (your version is saved as a personal "
    "skill)";

class LibraryHeal : public ::testing::Test {
  protected:
    void SetUp() override { repo = git::init_on_main(space()); }
    fs::path space() { return dir.path() / "space"; }
    fs::path personal() { return dir.path() / "personal/.agents/orb"; }
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((space() / rel).parent_path());
        test::write_text(space() / rel, text);
    }
    // Stages the whole folder as it is and commits it; the commit id.
    std::string commit(const std::string& message = "work") {
        auto index = git::open_index(repo);
        git_index_clear(index.get());
        for (auto it = fs::recursive_directory_iterator(space()); it != decltype(it){}; ++it) {
            const auto rel = fs::relative(it->path(), space()).generic_string();
            if (rel == ".git") {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file() && !it->is_symlink()) git::add_path(index, rel);
        }
        git::write_index(index);
        return git::commit_index(repo, message, "Ada", "ada@example.com").id;
    }
    void remember_origin(const std::string& commit_id) {
        git::Reference ref;
        const auto id = git::parse_oid(commit_id);
        ASSERT_EQ(git_reference_create(ref.out(), repo.get(), "refs/kaddis/origin-heads/main", &id,
                                       1, "test"),
                  0);
    }
    std::string head_id() { return git::oid_hex(*git_commit_id(git::head_commit(repo).get())); }
    std::string head_message() { return git_commit_message(git::head_commit(repo).get()); }
    std::string read(const fs::path& p) { return platform::read_file(p).value_or("<missing>"); }
    // The index written as a tree equals HEAD's tree.
    bool index_matches_head() {
        git::Index index;
        git_repository_index(index.out(), repo.get());
        git_index_read(index.get(), 1);
        git_oid tree;
        git_index_write_tree(&tree, index.get());
        return git_oid_equal(&tree, git_tree_id(git::head_tree(repo).get()));
    }
    LibraryHealOutcome heal(const SkillLibraryPolicy& policy = {}) {
        return heal_skill_library(space(), personal(), policy, "Ann", "ann@example.com");
    }

    test::TempDir dir{"halvo-library"};
    git::Repository repo;
};

// The origin's library: one skill, one plugin manifest; then the user's edits on top.
class EditedLibrary : public LibraryHeal {
  protected:
    void SetUp() override {
        LibraryHeal::SetUp();
        write(".agents/shared/skills/write/SKILL.md", "---\nname: write\n---\norigin\n");
        write(".agents/shared/skills/gone/SKILL.md", "---\nname: gone\n---\norigin gone\n");
        write(".agents/plugins/p/manifest.json", "{\"v\":1}\n");
        write("notes/a.md", "not library\n");
        remember_origin(commit("origin"));
        write(".agents/shared/skills/write/SKILL.md", "---\nname: write\n---\nmine\n");
        fs::remove_all(space() / ".agents/shared/skills/gone");
        write(".agents/shared/skills/fresh/SKILL.md", "---\nname: fresh\n---\nnew\n");
        write(".agents/shared/skills/spared/SKILL.md", "---\nname: spared\n---\nnew\n");
        write(".agents/plugins/p/manifest.json", "{\"v\":2}\n");
        write(".agents/shared/loose.md", "only mine\n");
        write(".agents/shared/skills/README.md", "a file directly in the skills folder\n");
        write("notes/a.md", "edited, not library\n");
        commit("mine");
    }
};

TEST_F(EditedLibrary, KeepAllEditsChangesNothing) {
    const auto before = head_id();
    SkillLibraryPolicy policy;
    policy.keep_all_edits = true;
    EXPECT_EQ(heal(policy), LibraryHealOutcome{});
    EXPECT_EQ(head_id(), before);
    EXPECT_FALSE(fs::exists(personal()));
}

TEST_F(EditedLibrary, PutsTheLibraryBackAndSavesTheUsersVersion) {
    const auto before = head_id();
    const auto out = heal();
    // Saved: the changed and the new skills as personal skills, the changed files as copies.
    std::vector<std::string> saved;
    for (const auto& s : out.saved_skills) saved.push_back(s.name);
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string>{"fresh", "spared", "write"}));
    EXPECT_EQ(read(personal() / "skills/write/SKILL.md"), "---\nname: write\n---\nmine\n");
    EXPECT_EQ(read(personal() / "from-workspace-library/.agents/plugins/p/manifest.json"),
              "{\"v\":2}\n");
    EXPECT_EQ(read(personal() / "from-workspace-library/.agents/shared/loose.md"), "only mine\n");
    EXPECT_FALSE(fs::exists(personal() / "skills/gone"));  // deleted by the user: nothing to save
    // Put back: the origin's versions, new things removed, the rest of the Space untouched.
    EXPECT_EQ(read(space() / ".agents/shared/skills/write/SKILL.md"),
              "---\nname: write\n---\norigin\n");
    EXPECT_EQ(read(space() / ".agents/shared/skills/gone/SKILL.md"),
              "---\nname: gone\n---\norigin gone\n");
    EXPECT_EQ(read(space() / ".agents/plugins/p/manifest.json"), "{\"v\":1}\n");
    EXPECT_FALSE(fs::exists(space() / ".agents/shared/skills/fresh"));
    EXPECT_FALSE(fs::exists(space() / ".agents/shared/loose.md"));
    EXPECT_FALSE(fs::exists(space() / ".agents/shared/skills/README.md"));
    EXPECT_EQ(read(space() / "notes/a.md"), "edited, not library\n");
    EXPECT_NE(std::find(out.put_back.begin(), out.put_back.end(), ".agents/shared/skills/write"),
              out.put_back.end());
    EXPECT_NE(
        std::find(out.put_back.begin(), out.put_back.end(), ".agents/shared/skills/README.md"),
        out.put_back.end());
    // One commit on the branch, the index in step with it.
    EXPECT_EQ(head_message(), kMessage);
    EXPECT_EQ(git::oid_hex(*git_commit_parent_id(git::head_commit(repo).get(), 0)), before);
    EXPECT_TRUE(index_matches_head());
    // A second heal has nothing left to do.
    EXPECT_EQ(heal().put_back.size(), 0u);
}

TEST_F(EditedLibrary, NewAndSparedSkillsStayWhenThePolicySaysSo) {
    SkillLibraryPolicy policy;
    policy.keep_new_and_spared = true;
    policy.spared_skills = {"spared", "write"};
    const auto out = heal(policy);
    EXPECT_TRUE(out.saved_skills.empty());
    EXPECT_TRUE(fs::exists(space() / ".agents/shared/skills/fresh/SKILL.md"));
    EXPECT_EQ(read(space() / ".agents/shared/skills/write/SKILL.md"),
              "---\nname: write\n---\nmine\n");
    EXPECT_EQ(read(space() / ".agents/shared/skills/gone/SKILL.md"),
              "---\nname: gone\n---\norigin gone\n");
}

TEST_F(EditedLibrary, AnIndexThatDiffersFromHeadStopsBeforeAnything) {
    write("notes/b.md", "staged only\n");
    auto index = git::open_index(repo);
    git::add_path(index, "notes/b.md");
    git::write_index(index);
    EXPECT_THROW(
        {
            try {
                heal();
            } catch (const Error& e) {
                EXPECT_EQ(e.display(),
                          "the index does not match HEAD; leaving the library heal to the next "
                          "pass");
                throw;
            }
        },
        Error);
    EXPECT_FALSE(fs::exists(personal()));
    EXPECT_EQ(read(space() / ".agents/plugins/p/manifest.json"), "{\"v\":2}\n");
}

TEST_F(EditedLibrary, ABranchThatCannotMovePutsTheIndexBackToItsTree) {
    // Another writer holds the branch: the heal's commit cannot land.
    test::write_text(space() / ".git/refs/heads/main.lock", "");
    const auto before = head_id();
    EXPECT_THROW(heal(), Error);
    fs::remove(space() / ".git/refs/heads/main.lock");
    EXPECT_EQ(head_id(), before);
    // Without the reset the index would hold the healed tree and every later pass would stop.
    EXPECT_TRUE(index_matches_head());
}

TEST_F(LibraryHeal, NothingIsSavedRemovedOrPutBackThroughALink) {
    write(".agents/plugins/p/manifest.json", "{\"v\":1}\n");
    remember_origin(commit("origin"));
    write(".agents/plugins/p/manifest.json", "{\"v\":2}\n");
    commit("mine");
    // The plugins folder is now a link to a folder outside the Space.
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside / "p");
    test::write_text(outside / "p/manifest.json", "outside\n");
    fs::remove_all(space() / ".agents/plugins");
    ASSERT_EQ(::symlink(outside.c_str(), (space() / ".agents/plugins").c_str()), 0);
    EXPECT_EQ(heal(), LibraryHealOutcome{});
    EXPECT_EQ(read(outside / "p/manifest.json"), "outside\n");
    EXPECT_FALSE(fs::exists(personal() / "from-workspace-library"));
}

TEST_F(LibraryHeal, ASavedCopyNeverReplacesAnEarlierOne) {
    write(".agents/plugins/p/manifest.json", "{\"v\":1}\n");
    remember_origin(commit("origin"));
    write(".agents/plugins/p/manifest.json", "{\"v\":2}\n");
    commit("mine");
    const fs::path saved = personal() / "from-workspace-library/.agents/plugins/p";
    fs::create_directories(saved);
    test::write_text(saved / "manifest.json", "an earlier copy\n");
    heal();
    EXPECT_EQ(read(saved / "manifest.json"), "an earlier copy\n");
    EXPECT_EQ(read(saved / "manifest-2.json"), "{\"v\":2}\n");
}

TEST_F(LibraryHeal, WithoutAnOriginHeadTheWholeLibraryCounts) {
    write(".agents/shared/skills/s/SKILL.md", "---\nname: s\n---\n");
    write("notes/a.md", "x\n");
    commit();
    const auto out = heal();
    ASSERT_EQ(out.saved_skills.size(), 1u);
    EXPECT_EQ(out.put_back, (std::vector<std::string>{".agents/shared/skills/s"}));
    EXPECT_FALSE(fs::exists(space() / ".agents/shared/skills/s"));
    EXPECT_TRUE(fs::exists(space() / "notes/a.md"));
    EXPECT_EQ(head_message(), kMessage);
}

}  // namespace
}  // namespace halvo::skills
