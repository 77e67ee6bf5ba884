// The document store's pure parts: the path rule and its refusal text, safe names, the page
// rendering with its exact front matter, the fingerprint, the strict header read, time texts and
// the records' shapes.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "core/record.hpp"
#include "core/text.hpp"
#include "vault/front_matter.hpp"
#include "vault/space_path.hpp"
#include "wiki/doc_names.hpp"
#include "wiki/doc_records.hpp"
#include "wiki/doc_text.hpp"

namespace halvo::wiki {
namespace {

std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Error& e) {
        return e.display();
    }
    return "no error";
}

TEST(NormalizeRelPath, CanonicalFormsAndRefusals) {
    using vault::normalize_rel_path;
    for (const char* root : {"", "/", "///"}) EXPECT_EQ(normalize_rel_path(root), "") << root;
    EXPECT_EQ(normalize_rel_path("/notes/a.md/"), "notes/a.md");
    EXPECT_EQ(normalize_rel_path("docs/.gitignore"), "docs/.gitignore");
    EXPECT_EQ(normalize_rel_path("docs/.github/x.md"), "docs/.github/x.md");
    EXPECT_EQ(normalize_rel_path("caf\x65\xCC\x81.md"), "caf\xC3\xA9.md");
    for (const char* bad : {"notes//a.md", "notes/./a.md", "../a.md", "notes/..", ".git/config",
                            ".GIT/config", "a\\b.md", "c:notes/a.md"})
        EXPECT_EQ(error_of([&] { normalize_rel_path(bad); }),
                  "invalid path: " + text::debug_quoted(bad))
            << bad;
    EXPECT_EQ(error_of([] { normalize_rel_path("a\tb"); }), "invalid path: \"a\\tb\"");
    EXPECT_EQ(error_of([] { normalize_rel_path("a\\b.md"); }), "invalid path: \"a\\\\b.md\"");
    EXPECT_EQ(error_of([] { normalize_rel_path("x\xC2\x85y"); }), "invalid path: \"x\\u{85}y\"");
    EXPECT_EQ(vault::parent_folder("a/b/c.md"), "a/b");
    EXPECT_EQ(vault::parent_folder("c.md"), "");
    EXPECT_EQ(vault::parent_folder("/c.md"), "");
    EXPECT_EQ(vault::join_rel_path("/a/b/", "c.md"), "a/b/c.md");
    EXPECT_EQ(vault::join_rel_path("", "c.md"), "c.md");
}

TEST(SafeFolderName, SlugsCutsAndDeviceNames) {
    EXPECT_EQ(safe_folder_name("Meeting Notes: Q3/Q4"), "meeting-notes-q3-q4");
    EXPECT_EQ(safe_folder_name("Ação rápida"), "ação-rápida");
    EXPECT_EQ(safe_folder_name("CON"), "con-1");
    EXPECT_EQ(safe_folder_name("Lpt9"), "lpt9-1");
    EXPECT_EQ(safe_folder_name("com0"), "com0");
    EXPECT_EQ(safe_folder_name("!!!").size(), 26u);
    EXPECT_EQ(safe_folder_name(std::string(100, 'a')), std::string(80, 'a'));
    EXPECT_EQ(safe_folder_name(std::string(80, 'b')), std::string(80, 'b'));
    // Nine words of nine letters: the cut at 80 falls inside the ninth word, which is dropped.
    std::string words, eight;
    for (int i = 0; i < 9; ++i) words += std::string(9, 'w') + " ";
    for (int i = 0; i < 8; ++i) eight += (i ? "-" : "") + std::string(9, 'w');
    EXPECT_EQ(safe_folder_name(words), eight);
    // A cut that falls right before a hyphen keeps all 80 characters.
    EXPECT_EQ(safe_folder_name(std::string(80, 'a') + " b"), std::string(80, 'a'));
    EXPECT_EQ(sha256_hex(""), hash::sha256_hex(""));
    EXPECT_TRUE(is_valid_type_slug("-"));
    EXPECT_TRUE(is_valid_type_slug("7"));
    EXPECT_FALSE(is_valid_type_slug("Meeting"));
    EXPECT_FALSE(is_valid_type_slug("doc type"));
    EXPECT_FALSE(is_valid_type_slug(std::string(65, 'a')));
    EXPECT_FALSE(is_valid_type_slug(""));
}

DocParts hello() {
    DocParts p;
    p.id = "01J0000000000000000000000A";
    p.type = "doc";
    p.title = "Hello";
    p.created = p.updated = "2025-03-04T09:15:02.4537318Z";
    p.body = "Text";
    return p;
}

TEST(RenderDoc, ExactFrontMatter) {
    const std::string head = "---\nid: 01J0000000000000000000000A\ntype: doc\ntitle: Hello\n";
    const std::string times =
        "created: 2025-03-04T09:15:02.4537318Z\nupdated: 2025-03-04T09:15:02.4537318Z\n";
    EXPECT_EQ(render_doc(hello()), head + times + "---\n\nText\n");

    auto p = hello();
    p.archived = true;
    p.aliases = {"a", "b"};
    EXPECT_EQ(render_doc(p),
              head + "aliases:\n- a\n- b\narchived: true\n" + times + "---\n\nText\n");

    p = hello();
    p.icon = "star";
    p.icon_color = "#ff0000";
    p.props = nlohmann::json::parse(R"([{"name":"status","type":"select"}])");
    p.prop_data = nlohmann::json::parse(R"({"zeta":1,"alpha":"x","title":"y"})");
    EXPECT_EQ(render_doc(p), head + "icon: star\nicon_color: '#ff0000'\n" + times +
                                 "props:\n- name: status\n  type: select\nalpha: x\nzeta: 1\n"
                                 "---\n\nText\n");

    struct Case {
        const char* title;
        const char* line;
    } titles[] = {{"42", "title: '42'"},
                  {"true", "title: 'true'"},
                  {"", "title: ''"},
                  {"null", "title: 'null'"}};
    for (const auto& c : titles) {
        p = hello();
        p.title = c.title;
        EXPECT_NE(render_doc(p).find(std::string("\n") + c.line + "\n"), std::string::npos)
            << c.title;
    }

    p = hello();
    p.body = "\nText\n\n\n";
    EXPECT_TRUE(render_doc(p).ends_with("---\n\n\nText\n"));
    p.body = "";
    EXPECT_TRUE(render_doc(p).ends_with("---\n\n\n"));
    p.props = nlohmann::json::array();
    EXPECT_EQ(render_doc(p).find("props:"), std::string::npos);

    // Split back, a body without leading or trailing line feeds comes back whole.
    p = hello();
    p.body = "line one\n\nline two";
    EXPECT_EQ(vault::split_front_matter(render_doc(p)).body, p.body);
    EXPECT_EQ(parse_front_matter_strict(render_doc(p))->title, "Hello");
}

TEST(DocFingerprint, CoversWhatUsersEdit) {
    auto p = hello();
    const auto base = doc_fingerprint(render_doc(p));
    auto q = p;
    q.updated = "2026-01-01T00:00:00Z";
    q.icon = "star";
    EXPECT_EQ(doc_fingerprint(render_doc(q)), base);
    std::string crlf = "---\ntitle: T\n---\n\na\r\nb\r\n";
    std::string lf = "---\ntitle: T\n---\n\na\nb\n";
    EXPECT_EQ(doc_fingerprint(crlf), doc_fingerprint(lf));
    q = p;
    q.title = "Hellp";
    EXPECT_NE(doc_fingerprint(render_doc(q)), base);
    q = p;
    q.body = "Texu";
    EXPECT_NE(doc_fingerprint(render_doc(q)), base);
    q = p;
    q.prop_data = {{"status", "open"}};
    EXPECT_NE(doc_fingerprint(render_doc(q)), base);
    EXPECT_EQ(doc_fingerprint(render_doc(p)).size(), 64u);
}

TEST(FrontMatterReads, StrictPropsAndTimes) {
    EXPECT_FALSE(parse_front_matter_strict("no block\n"));
    EXPECT_EQ(error_of([] { parse_front_matter_strict("---\ntitle: [unclosed\n---\n"); })
                  .rfind("doc frontmatter did not parse — refusing to rewrite and lose the "
                         "id/title: ",
                         0),
              0u);
    EXPECT_NE(error_of([] {
                  parse_front_matter_strict("---\njust a line\n---\n");
              }).find("expected struct Frontmatter"),
              std::string::npos);
    EXPECT_NE(error_of([] { parse_front_matter_strict("---\narchived: maybe\n---\n"); }),
              "no error");
    auto [props, data] = read_doc_props("plain text");
    EXPECT_EQ(props, nlohmann::json::array());
    EXPECT_EQ(data, nlohmann::json::object());
    EXPECT_TRUE(read_doc_props("---\nprops: null\n---\n").first.is_null());
    using namespace std::chrono;
    const Timestamp whole = sys_days(year(2025) / 3 / 4) + hours(9) + minutes(15) + seconds(2);
    EXPECT_EQ(doc_time_text(whole), "2025-03-04T09:15:02Z");
    EXPECT_EQ(doc_time_text(whole + nanoseconds(453731800)), "2025-03-04T09:15:02.4537318Z");
    EXPECT_EQ(now_rfc3339().back(), 'Z');
}

TEST(DocRecords, EveryKeyAlways) {
    DocRecord r;
    EXPECT_EQ(rec::write(r),
              R"({"doc_id":"","rel_path":"","type":"doc","title":"","body":"","archived":false,)"
              R"("icon":null,"icon_color":null,"props":[],"prop_data":{},"save_base":""})");
    DocListEntry e;
    EXPECT_EQ(rec::write(e),
              R"({"doc_id":"","rel_path":"","title":null,"aliases":[],"type":null,"valid":false,)"
              R"("archived":false,"icon":null,"icon_color":null,"updated":null,"mtime":null,)"
              R"("synced":false,"conflicted":false,"collection_id":null,"collection_name":null,)"
              R"("owner_doc":null})");
    EXPECT_EQ(rec::write(DocType{"t", "T", {}, {}, nlohmann::json::array(), "x"}),
              R"({"slug":"t","name":"T","icon":null,"icon_color":null,"props":[],"template":"x"})");
}

}  // namespace
}  // namespace halvo::wiki
