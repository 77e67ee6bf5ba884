// Template and plugin records: manifest checks in order, catalogue card defaults, install
// targets, install records and outcomes, plugin import results.
#include "records/templates.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "golden.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

std::string check_error(const std::string& text) {
    try {
        validate_template_manifest(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(TemplateRecords, ManifestChecksInOrder) {
    const auto m = [](const std::string& rest) {
        return R"({"slug":"my-pack","name":"N","version":"1.0")" + rest + "}";
    };
    struct Case {
        std::string text, error;
    };
    const std::vector<Case> cases = {
        {R"({"slug":"-a","name":"N","version":"1"})",
         R"(template.json: slug must be lowercase kebab-case, got "-a")"},
        {R"({"slug":"a--b","name":"N","version":"1"})",
         R"(template.json: slug must be lowercase kebab-case, got "a--b")"},
        {R"({"slug":"aB","name":"N","version":"1"})",
         R"(template.json: slug must be lowercase kebab-case, got "aB")"},
        {R"({"slug":"","name":"N","version":"1"})",
         R"(template.json: slug must be lowercase kebab-case, got "")"},
        {R"({"slug":"a","name":"   ","version":"x1"})", "template.json: name is required"},
        {R"({"slug":"a","name":"N","version":"v1.0"})",
         R"(template.json: version must be digits and dots, got "v1.0")"},
        {m(R"(,"apps":["gmail","Slack"])"),
         R"(template.json: app slugs must be lowercase, got "Slack")"},
        {m(R"(,"tasks":[{"title":"a"},{"title":" "}])"), "template.json: a task title is empty"},
        {m(R"(,"color":"#12345")"),
         R"(template.json: color must be #rgb or #rrggbb, got "#12345")"},
        {m(R"(,"color":"#ggg")"), R"(template.json: color must be #rgb or #rrggbb, got "#ggg")"},
        {m(R"(,"icon":"Trending Up")"),
         R"(template.json: icon must be a kebab-case icon name (e.g. "trending-up") or an emoji)"},
        {m(R"(,"images":["assets/../x.png"])"),
         R"(template.json: images must be relative assets/ paths, got "assets/../x.png")"},
        {m(R"(,"images":["/assets/x.png"])"),
         R"(template.json: images must be relative assets/ paths, got "/assets/x.png")"},
        {m(R"(,"images":["img/x.png"])"),
         R"(template.json: images must be relative assets/ paths, got "img/x.png")"},
        {R"({"name":"N","version":"1"})",
         "template.json: missing field `slug` at line 1 column 26"},
        {m(R"(,"color":"",    "icon":"",  "images":["assets/a.png"])"), "no error"},
        {m(R"(,"color":"#A0f","icon":"trending-up")"), "no error"},
        {m(R"(,"color":"#a0b1c2","icon":"🚀")"), "no error"},
    };
    for (const auto& c : cases) EXPECT_EQ(check_error(c.text), c.error) << c.text;
}

TEST(TemplateRecords, ManifestDefaultsAndSlugRule) {
    const auto m = validate_template_manifest(R"({"slug":"a1-b","name":"N","version":"1.2.3"})");
    EXPECT_TRUE(m.apps.empty() && m.tasks.empty() && m.images.empty() && m.skills.empty());
    EXPECT_FALSE(m.featured);
    EXPECT_EQ(m.description + m.category + m.author + m.icon + m.color, "");
    EXPECT_FALSE(is_kebab_slug("a-"));
    EXPECT_TRUE(is_kebab_slug("0-9"));
    EXPECT_FALSE(is_icon_name_or_emoji("🚀 🚀"));
    EXPECT_TRUE(is_icon_name_or_emoji("-x--"));
}

TEST(TemplateRecords, CatalogueCard) {
    const auto c = rec::read<TemplateCard>(R"({"slug":"s","name":"N","version":"1"})");
    EXPECT_EQ(c.origin, PackageOrigin::Kaddis);
    EXPECT_EQ(rec::write(c), R"({"slug":"s","name":"N","version":"1","description":"",)"
                             R"("category":"","author":"","manifest":null,"updated_at":"",)"
                             R"("origin":"kaddis","published_by_name":null,"can_manage":false})");
    EXPECT_EQ(read_error<TemplateCard>(R"({"slug":"s","name":"N","version":"1","origin":"team"})"),
              "unknown variant `team`, expected one of `kaddis`, `workspace`, `personal` at line 1 "
              "column 53");
    EXPECT_EQ(rec::read<TemplateCard>(
                  R"({"slug":"s","name":"N","version":"1","origin":{"workspace":null}})")
                  .origin,
              PackageOrigin::Workspace);
    EXPECT_EQ(read_error<TemplateCard>(R"(["s","N"])"),
              "invalid length 2, expected struct TemplateCard with 13 elements at line 1 column 9");
    const auto full = rec::read<TemplateCard>(
        R"(["s","N","1","d","c","a",{"k":1},"t",{"x":[]},"workspace","P",true,null])");
    EXPECT_EQ(rec::write(full),
              R"({"slug":"s","name":"N","version":"1","description":"d","category":"c",)"
              R"("author":"a","manifest":{"k":1},"updated_at":"t","inspect":{"x":[]},)"
              R"("origin":"workspace","published_by_name":"P","can_manage":true})");
    EXPECT_EQ(read_error<TemplateCard>(
                  R"(["s","N","1","","","",null,"",null,"kaddis",null,false,null,1])"),
              "trailing characters at line 1 column 61");
    EXPECT_EQ(read_error<TemplateCard>(R"({"slug":"s","name":"N","version":"1","author":null})"),
              "invalid type: null, expected a string at line 1 column 50");
}

TEST(TemplateRecords, InstallTargets) {
    EXPECT_TRUE(std::holds_alternative<InstallOrb>(
        rec::read<InstallTarget>(R"({"kind":"orb","extra":1})").value));
    const auto p = rec::read<InstallTarget>(
        R"({"homeProjectId":"11111111-2222-4333-8444-555555555555","kind":"project"})");
    EXPECT_EQ(std::get<InstallProject>(p.value).home_project_id.hyphenated(),
              "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(read_error<InstallTarget>(R"({"kind":"project"})"),
              "missing field `homeProjectId` at line 1 column 18");
    EXPECT_EQ(read_error<InstallTarget>(R"({"name":"x"})"),
              "missing field `kind` at line 1 column 12");
    EXPECT_EQ(read_error<InstallTarget>(R"({"kind":"Orb"})"),
              "unknown variant `Orb`, expected one of `newProject`, `project`, `orb` at line 1 "
              "column 13");
    EXPECT_EQ(read_error<InstallTarget>(R"("orb")"),
              "invalid type: string \"orb\", expected internally tagged enum InstallTarget at "
              "line 1 column 5");
    EXPECT_EQ(rec::write(InstallTarget{InstallNewProject{"P", "private"}}),
              R"({"kind":"newProject","name":"P","visibility":"private"})");
    EXPECT_EQ(read_error<InstallTarget>(R"(["newProject","P"])"),
              "invalid length 2, expected struct variant InstallTarget::NewProject with 2 "
              "elements at line 1 column 18");
}

TEST(TemplateRecords, InstallRecordAndOutcome) {
    EXPECT_EQ(read_error<InstallRecord>(R"({"origin":"kaddis"})"),
              "missing field `installedAt` at line 1 column 19");
    const auto r =
        rec::read<InstallRecord>(R"({"origin":"personal","installedAt":"2026-03-01T09:15:02Z"})");
    EXPECT_TRUE(r.granted_apps.empty());
    EXPECT_EQ(rec::write_pretty(r),
              "{\n  \"origin\": \"personal\",\n  \"installedBy\": null,\n"
              "  \"installedByName\": null,\n"
              "  \"installedAt\": \"2026-03-01T09:15:02Z\",\n"
              "  \"grantedApps\": []\n}");
    InstallRecord u = r;
    u.content_folder = "Docs";
    u.updated_at = "2026-03-02T00:00:00+00:00";
    EXPECT_EQ(rec::write(u), R"({"origin":"personal","installedBy":null,"installedByName":null,)"
                             R"("installedAt":"2026-03-01T09:15:02Z","contentFolder":"Docs",)"
                             R"("grantedApps":[],"updatedAt":"2026-03-02T00:00:00+00:00"})");
    InstallOutcome o;
    o.name = "Me";
    o.plugin_slug = "p";
    o.plugin_name = "P";
    EXPECT_EQ(rec::write(o),
              R"({"home_project_id":null,"name":"Me","plugin_slug":"p","plugin_name":"P",)"
              R"("tasks_created":0,"has_setup":false,"setup_skill":null,"content_folder":null,)"
              R"("created_project":false})");
}

TEST(TemplateRecords, PluginImportResult) {
    PluginImportResult r{*Uuid::parse("11111111-2222-4333-8444-555555555555"),
                         "P",
                         {{"skill", "s", "S", false, {}, {}}, {"mcp", "m", "M", true, "x", {"K"}}},
                         {"a.txt"}};
    EXPECT_EQ(rec::write(r),
              R"({"plugin_id":"11111111-2222-4333-8444-555555555555","name":"P","imported":[)"
              R"({"kind":"skill","member_ref":"s","label":"S","missing":false},)"
              R"({"kind":"mcp","member_ref":"m","label":"M","missing":true,"target":"x",)"
              R"("env_keys":["K"]}],"skipped":["a.txt"]})");
}

}  // namespace
