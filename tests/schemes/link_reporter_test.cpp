// Where the link-report script goes in a preview page, and which bodies are left alone.
#include <gtest/gtest.h>

#include "schemes/link_reporter.hpp"

using namespace halvo::schemes;

namespace {

TEST(LinkReporter, InsertionPoints) {
    struct Case {
        std::string body;
        std::size_t at;
    };
    const std::vector<Case> cases = {
        {"<!-- <head> --><html lang=\"en\"><head><title>x</title>", 37},
        {"<html><HEAD>", 12},
        {"<header>x</header>", 0},
        {"<html lang=en>body", 14},
        {"<!DOCTYPE html><p>", 15},
        {"<p>x", 0},
        {"<html", 0},
        {"<head", 0},
        {"x<head/>y", 8},
        {"<!-- unclosed <head>", 0},
        {"<!--x-->", 0},
        {"<!--", 0},
        {"<head\n><html>", 7},
        {"<html><!-- <head> -->", 6},
    };
    for (const auto& c : cases) EXPECT_EQ(link_reporter_insertion_point(c.body), c.at) << c.body;
}

TEST(LinkReporter, OnlyHtmlServedToAPreview) {
    std::string script(link_reporter_script());
    EXPECT_EQ(script.rfind("<script>", 0), 0u);
    EXPECT_NE(script.find("kaddis:link"), std::string::npos);
    EXPECT_NE(script.find("kaddis:key"), std::string::npos);
    EXPECT_EQ(inject_link_reporter("<p>hi</p>", "text/html; charset=utf-8", true),
              script + "<p>hi</p>");
    EXPECT_EQ(inject_link_reporter("<p>hi</p>", "text/html; charset=utf-8", false), "<p>hi</p>");
    EXPECT_EQ(inject_link_reporter("{\"a\":1}", "application/json; charset=utf-8", true),
              "{\"a\":1}");
    EXPECT_EQ(inject_link_reporter("plain", "text/plain", true), "plain");
    EXPECT_EQ(inject_link_reporter("<p>", "text/htm", true), "<p>");
}

}  // namespace
