// Batching of changed paths: 64 entries or 16 MiB of content per commit, Spaces committed in the
// order they were first met, and a failing Space that does not stop the others.
#include <gtest/gtest.h>

#include "pipeline_fixture.hpp"
#include "vault/link_targets.hpp"

namespace halvo::watcher {
namespace {

using Kind = IndexOutcome::Kind;

class Batching : public test::PipelineFixture {};

std::string page(int i) {
    return "---\nid: P" + std::to_string(i) + "\n---\n";
}

TEST_F(Batching, SixtyFourEntriesPerCommit) {
    add_space("wiki");
    std::vector<std::string> paths;
    for (int i = 0; i < 130; ++i) {
        paths.push_back("wiki/p" + std::to_string(i) + ".md");
        write(paths.back(), page(i));
    }
    auto out = index(paths);
    ASSERT_EQ(out.size(), 130u);
    for (int i = 0; i < 130; ++i) EXPECT_EQ(out[i].file->rel_path, "p" + std::to_string(i) + ".md");
    EXPECT_EQ(log("wiki"),
              (std::vector<std::string>{"halvo: update 2 files", "halvo: update 64 files",
                                        "halvo: update 64 files"}));
    EXPECT_TRUE(index({}).empty());
}

// A change of many batches leaves re-resolution to its end: a link written in the first batch to a
// page that only a later batch brings is found once the change is indexed.
TEST_F(Batching, LinksToPagesOfLaterBatchesResolve) {
    add_space("wiki");
    std::vector<std::string> paths;
    for (int i = 0; i < 130; ++i) {
        paths.push_back("wiki/p" + std::to_string(i) + ".md");
        write(paths.back(), page(i) + (i == 0 ? "see [[p129]]\n" : ""));
    }
    index(paths);
    auto link = pool().query_one("select dst_doc_id from links where src_doc_id = 'P0'");
    EXPECT_EQ(link.opt_text("dst_doc_id").value_or(""), "P129");
    EXPECT_EQ(vault::space_rebuilds_running.load(), 0);
}

TEST_F(Batching, SpacesCommitInTheOrderFirstMet) {
    auto a = add_space("a");
    auto b = add_space("b");
    write("a/1.md", page(1));
    write("b/1.md", page(2));
    write("a/2.md", page(3));
    auto out = index({"a/1.md", "b/1.md", "a/2.md"});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].file->project_id, a.id);
    EXPECT_EQ(out[1].file->rel_path, "2.md");
    EXPECT_EQ(out[2].file->project_id, b.id);
    EXPECT_EQ(sync->take(), (std::vector<RecordingSyncTrigger::Message>{{a.id, std::nullopt},
                                                                        {b.id, std::nullopt}}));
}

TEST_F(Batching, SixteenMebibytesOfContentCloseABatch) {
    add_space("wiki");
    std::string six(6 * 1024 * 1024, 'm');
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back("wiki/big" + std::to_string(i) + ".md");
        write(paths.back(), "---\nid: B" + std::to_string(i) + "\n---\n" + six);
    }
    EXPECT_EQ(index(paths).size(), 4u);
    EXPECT_EQ(log("wiki"),
              (std::vector<std::string>{"halvo: update big3.md", "halvo: update 3 files"}));
}

TEST_F(Batching, AFailingSpaceDoesNotStopTheOthers) {
    auto broken = add_space("broken", "team", false);
    pool().execute("update projects set root_path = $1 where id = $2",
                   {(root() / "broken").string(), broken.id});
    add_space("ok");
    write("broken/a.md", page(1));
    write("ok/a.md", page(2));
    testing::internal::CaptureStderr();
    auto out = index({"broken/a.md", "ok/a.md"});
    auto err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, Kind::Committed);
    EXPECT_EQ(err.rfind("watcher: batch commit of project " + broken.id.hyphenated() +
                            " failed: open the project repo: ",
                        0),
              0u)
        << err;
}

}  // namespace
}  // namespace halvo::watcher
