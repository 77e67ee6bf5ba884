// App list entries: titles from slugs and the compact JSON form with and without a page.
#include "desk/app_summary.hpp"

#include <gtest/gtest.h>

using namespace halvo;

TEST(AppSummary, TitleFromSlug) {
    struct Case {
        const char* slug;
        const char* want;
    };
    for (auto c : {Case{"budget", "Budget"}, Case{"team-budget-2025", "Team Budget 2025"},
                   Case{"-lead--trail-", "Lead Trail"}, Case{"éclair-x", "Éclair X"},
                   Case{"aBC", "ABC"}, Case{"", ""}})
        EXPECT_EQ(desk::app_title_from_slug(c.slug), c.want) << c.slug;
}

TEST(AppSummary, JsonForms) {
    desk::AppSummary openui{"kanban", "Kanban", "2026-01-02T03:04:05Z", "openui", std::nullopt};
    EXPECT_EQ(
        rec::write(openui),
        R"({"slug":"kanban","title":"Kanban","updatedAt":"2026-01-02T03:04:05Z","kind":"openui"})");
    desk::AppSummary html{"my-app", "My App", "2026-01-02T03:04:05Z", "html",
                          desk::AppPageRef{*Uuid::parse("6f1c2a7e-4b1d-4c2a-9f00-0123456789ab"),
                                           "Home/apps/my-app/index.html"}};
    EXPECT_EQ(
        rec::write(html),
        R"({"slug":"my-app","title":"My App","updatedAt":"2026-01-02T03:04:05Z","kind":"html",)"
        R"("page":{"spaceId":"6f1c2a7e-4b1d-4c2a-9f00-0123456789ab","relPath":"Home/apps/my-app/index.html"}})");
    EXPECT_EQ(rec::write(std::vector<desk::AppSummary>{}), "[]");
}
