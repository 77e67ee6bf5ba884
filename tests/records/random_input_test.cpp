// A bounded random-input run of the record readers (JSON and YAML): mutated record texts and raw
// bytes never crash, and whatever reads writes text that reads back the same.
#include <gtest/gtest.h>

#include <random>

#include "fuzz_one.hpp"

namespace {

void fuzz(const std::string& s) {
    halvo::records::fuzzing::fuzz_one(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Runs `rounds` texts, each a seed with one to four random edits: a deletion, an insertion or a
// replacement from `alphabet`, or the last kind of edit (`truncate` cuts the text at a random
// place; otherwise a random run of it is repeated in place).
template <std::size_t N>
void fuzz_mutated(const std::string (&seeds)[N], std::string_view alphabet, bool truncate,
                  std::uint32_t seed, int rounds) {
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        std::string s = seeds[rng() % N];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const std::size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0:
                    s.erase(at, 1 + rng() % 3);
                    break;
                case 1:
                    s.insert(at, 1, alphabet[rng() % alphabet.size()]);
                    break;
                case 2:
                    s[at] = alphabet[rng() % alphabet.size()];
                    break;
                default:
                    if (truncate)
                        s = s.substr(0, at);
                    else
                        s.insert(at, s.substr(at, rng() % 16));
                    break;
            }
        }
        fuzz(s);
    }
}

TEST(RecordReaders, SurviveRandomInput) {
    const std::string seeds[] = {
        R"({"id":"11111111-2222-4333-8444-555555555555","channelId":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","channelSeq":3,"authorId":"u","content":"h\u00e9\n","clientMsgId":"99999999-8888-4777-8666-555555555555","createdAt":"t","metadata":{"a":[1,2.5,-3e-2,null,true]},"threadFollowers":["x"],"broadcast":true})",
        R"({"kind":"step","text":"a","n":-5,"levels":[1.5,1e30,0.1],"flags":{"a":null,"b":true}})",
        R"([{"kind":"start","id":"x","at":"2026-10-24T09:15:02.25+02:00"},["stop"]])",
        R"({"messages":[],"reactions":[{"messageId":"11111111-2222-4333-8444-555555555555","participantId":"p","emoji":"e"}]})",
        R"([{"id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","seq":1,"unread":0,"orgs":[{}]}])",
    };
    static constexpr char kAlphabet[] = "{}[],:\"\\ntrufalse0123456789.-eE+ u\x01\xc3\xa9\xff";
    fuzz_mutated(seeds, {kAlphabet, sizeof kAlphabet - 1}, true, 12345, 20000);
    std::mt19937 rng(12345);
    for (int round = 0; round < 2000; ++round) {
        std::string s(rng() % 64, '\0');
        for (auto& c : s) c = static_cast<char>(rng());
        fuzz(s);
    }
    SUCCEED();
}

TEST(RecordReaders, YamlSurvivesRandomInput) {
    const std::string seeds[] = {
        "id: 01J\ntype: doc\ntitle: 'Hello: x'\naliases:\n- a\n- \"b c\"\narchived: true\n"
        "icon: star\ncreated: 2025-03-04T09:15:02Z\nupdated: 2025-03-04\nprops:\n- name: p\n",
        "icon: book\nicon_color: '#fff'\narchived: false\n",
        "text: |\n  two\n  lines\nn: -5\nlevels: [1.5, 1e30, .inf, 0x1F]\nflags: {a: ~, b: true}\n",
        "a: &x [1, {k: v}]\nb: *x\nc: !!str 12\nd: >-\n  folded\n  text\ne: \"\\u00e9\\t\"\n",
        "- [a, [b, [c]]]\n- {x: 'y', z: null}\n- ? k\n  : v\n",
    };
    static constexpr char kAlphabet[] = "{}[],:-?|>&*!#'\"\\ \n\t~.0123456789aexyz\xc3\xa9\xff\x01";
    fuzz_mutated(seeds, {kAlphabet, sizeof kAlphabet - 1}, false, 54321, 20000);
    SUCCEED();
}

}  // namespace
