// The three-way merge of a Knowledge layer file changed on two machines: log files merged day by
// day, entity pages section by section, human notes never merged automatically.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::knowledge_merge {

// The merged text, or nothing when the path is outside the layer or human notes changed on both
// sides. The result is the same whichever version is passed as ours.
std::optional<std::string> merge_knowledge_file(std::string_view path,
                                                const std::optional<std::string>& base,
                                                std::string_view ours, std::string_view theirs);

// Whether ours wins where both sides changed one thing: the greater "updated:" value, then the
// greater text.
bool prefer_ours(std::string_view ours, std::string_view theirs);

struct FrontMatterSplit {
    std::optional<std::string> front_matter;
    std::string body;
};
FrontMatterSplit split_knowledge_front_matter(std::string_view text);

struct DatedSection {
    std::string date;  // YYYY-MM-DD
    std::optional<std::int64_t> seq;
    std::vector<std::string> lines;
};
struct DatedBody {
    std::string preamble;
    std::vector<DatedSection> sections;
};
DatedBody parse_dated_sections(std::string_view body);

struct HeadingSection {
    std::string heading, body;
};
struct HeadingBody {
    std::string preamble;
    std::vector<HeadingSection> sections;
};
HeadingBody parse_heading_sections(std::string_view body);

// The lines of both texts (greater text first), trailing white space removed, blanks skipped,
// each line once.
std::vector<std::string> merge_line_sets(std::string_view a, std::string_view b);

}  // namespace halvo::knowledge_merge
