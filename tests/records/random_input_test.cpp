// A bounded random-input run of the record readers (JSON and YAML): mutated record texts and raw
// bytes never crash, and whatever reads writes text that reads back the same.
#include <gtest/gtest.h>

#include <random>

#include "fuzz_one.hpp"

namespace {

TEST(RecordReaders, SurviveRandomInput) {
    const std::string seeds[] = {
        R"({"id":"11111111-2222-4333-8444-555555555555","channelId":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","channelSeq":3,"authorId":"u","content":"h\u00e9\n","clientMsgId":"99999999-8888-4777-8666-555555555555","createdAt":"t","metadata":{"a":[1,2.5,-3e-2,null,true]},"threadFollowers":["x"],"broadcast":true})",
        R"({"kind":"step","text":"a","n":-5,"levels":[1.5,1e30,0.1],"flags":{"a":null,"b":true}})",
        R"([{"kind":"start","id":"x","at":"2026-10-24T09:15:02.25+02:00"},["stop"]])",
        R"({"messages":[],"reactions":[{"messageId":"11111111-2222-4333-8444-555555555555","participantId":"p","emoji":"e"}]})",
        R"([{"id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","seq":1,"unread":0,"orgs":[{}]}])",
    };
    std::mt19937 rng(12345);
    const char alphabet[] = "{}[],:\"\\ntrufalse0123456789.-eE+ u\x01\xc3\xa9\xff";
    for (int round = 0; round < 20000; ++round) {
        std::string s = seeds[rng() % std::size(seeds)];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const std::size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0:
                    s.erase(at, 1 + rng() % 3);
                    break;
                case 1:
                    s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
                    break;
                case 2:
                    s[at] = alphabet[rng() % (sizeof alphabet - 1)];
                    break;
                default:
                    s = s.substr(0, at);
                    break;
            }
        }
        halvo::records::fuzzing::fuzz_one(reinterpret_cast<const std::uint8_t*>(s.data()),
                                          s.size());
    }
    for (int round = 0; round < 2000; ++round) {
        std::string s(rng() % 64, '\0');
        for (auto& c : s) c = static_cast<char>(rng());
        halvo::records::fuzzing::fuzz_one(reinterpret_cast<const std::uint8_t*>(s.data()),
                                          s.size());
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
    std::mt19937 rng(54321);
    const char alphabet[] = "{}[],:-?|>&*!#'\"\\ \n\t~.0123456789aexyz\xc3\xa9\xff\x01";
    for (int round = 0; round < 20000; ++round) {
        std::string s = seeds[rng() % std::size(seeds)];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const std::size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0:
                    s.erase(at, 1 + rng() % 3);
                    break;
                case 1:
                    s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
                    break;
                case 2:
                    s[at] = alphabet[rng() % (sizeof alphabet - 1)];
                    break;
                default:
                    s.insert(at, s.substr(at, rng() % 16));
                    break;
            }
        }
        halvo::records::fuzzing::fuzz_one(reinterpret_cast<const std::uint8_t*>(s.data()),
                                          s.size());
    }
    SUCCEED();
}

}  // namespace
