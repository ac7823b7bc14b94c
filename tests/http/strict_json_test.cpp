// A walk that reads every value with the strict checks, and the JSON reader
// built on them, must refuse exactly the replies simdjson's DOM parser refuses.
#include "http/strict_json.h"

#include <gtest/gtest.h>

#include <random>

#include "http/gb18030_codec.h"
#include "http/json_reader.h"
#include "support/json_edits.h"

namespace velmo {
namespace {

// Starts a strict walk on a copy of the reply, then branches on whether the document is a lone
// scalar. A scalar goes to readStrictScalarDocument. Otherwise the root value is checked with
// isStrictValue at depth 1, and endsAfterRoot must also hold, so trailing bytes as in "[1] x" make
// it refuse.
bool walksStrictly(const std::string& reply) {
    simdjson::ondemand::parser parser;
    std::string bytes = reply;
    simdjson::ondemand::document document;
    bool scalar = false;
    if (startStrictWalk(parser, bytes).get(document) != simdjson::SUCCESS ||
        document.is_scalar().get(scalar) != simdjson::SUCCESS) {
        return false;
    }
    std::string_view text;
    // The scalar's text is an out-value this check never reads; only the verdict counts.
    if (scalar) return readStrictScalarDocument(document, bytes, text);
    simdjson::ondemand::value root;
    return document.get_value().get(root) == simdjson::SUCCESS && isStrictValue(root, 1) && endsAfterRoot(document);
}

// What the DOM parser makes of a reply whose stray bytes were read as U+FFFD.
bool domAccepts(const std::string& reply) {
    simdjson::dom::parser parser;
    // Stray bytes are replaced first, so invalid UTF-8 alone does not decide the DOM parser's
    // answer. padded_string supplies the padding simdjson needs after the input.
    const simdjson::padded_string json(replaceInvalidUtf8(reply));
    simdjson::dom::element root;
    return parser.parse(json).get(root) == simdjson::SUCCESS;
}

// The strict walk and JsonReader::fromUtf8 must each give the DOM parser's verdict. Failure
// messages show only the first 60 bytes and the size, because some replies are thousands of bytes
// long.
void expectSameJudgement(const std::string& reply) {
    const bool accepted = domAccepts(reply);
    EXPECT_EQ(walksStrictly(reply), accepted) << reply.substr(0, 60) << " (" << reply.size() << " bytes)";
    EXPECT_EQ(JsonReader::fromUtf8(reply).valid(), accepted) << reply.substr(0, 60) << " (" << reply.size() << " bytes)";
}

// nested(3, false, "1") gives "[[[1]]]". nested(2, true, "") gives {"a":{"a":}}, which lacks a
// value, so every empty-inner object case is malformed.
std::string nested(int levels, bool objects, const std::string& inner) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
    text += inner;
    for (int i = 0; i < levels; ++i) text += objects ? "}" : "]";
    return text;
}

TEST(StrictWalk, RefusesWhatTheDomParserRefuses) {
    std::vector<std::string> replies = {
        // numbers
        "[0]", "[-0]", "[01]", "[1.]", "[.5]", "[-]", "[1e]", "[1E+2]", "[1e400]", "[-1e-400]", "[4.9e-324]",
        "[18446744073709551615]", "[18446744073709551616]", "[-9223372036854775809]", "[123456789012345678901234]",
        // strings and escapes
        R"(["\/\b\f\n\r\t\"\\"])", R"(["\x"])", R"(["\u12"])", R"(["\u12g4"])", R"(["\ud800"])", R"(["\udc00"])",
        R"(["\ud800\u0041"])", R"(["\ud83d\ude00"])", "[\"\x01\"]", "[\"a\xFF\"]", "[\"\xE4\xB8\"]",
        // names
        R"({"a\q": 1})", R"({"\u0041": 1})", R"({"a": 1, "a": 2})", R"({1: 2})", R"({"a"})", R"({"a":})",
        // literals
        "[true, false, null]", "[tru]", "[truee]", "[nul]", "[nulls]", "[True]",
        // structure
        "{}", "[]", " [1] ", "[1]\n", "[1] x", "[1]]", "[,]", "[1,,2]", "[1,]", R"({"a":1,})", R"({"a":1 "b":2})",
        "[[1]2]", "[{}{}]", R"(["a":1])", R"({"b": "c": {}, "d": []})", "", "   ", "[", "{\"a\": [1, 2}",
        // a scalar alone
        "12", " 12 ", "12 x", "-", "\"text\"", "\"te\\qxt\"", "\"a\" \"b\"", "null", "nul", "true ", "12345678901234567890123",
        "1e400", "\"\\ud800\"", "falsef", "truex", "nullnull", "false1", "1x", "-1.5e3e", "0x10", "\"a\"b",
        "false" + std::string(80, '\t'), "12" + std::string(2000, ' '), "\"a\"" + std::string(100, '\n'),
    };
    // Depths 1023, 1024 and 1025 straddle simdjson's default depth limit of 1024. Each depth is
    // tried with arrays and objects and four inner texts, giving 24 replies.
    for (const int levels : {1023, 1024, 1025}) {
        for (const bool objects : {false, true}) {
            for (const std::string inner : {"", "1", "[]", "{}"}) replies.push_back(nested(levels, objects, inner));
        }
    }
    for (const std::string& reply : replies) expectSameJudgement(reply);
}

TEST(StrictWalk, AgreesWithTheDomParserOnEditedReplies) {
    const std::vector<std::string> bases = {
        R"({"a": [1, -2.5e3, true, false, null, "x\n\u00e9\ud83d\ude00"], "b": {"c": {}, "d": []}, "e": "\/", "f": 0})",
        R"([{"Uin": 0, "UserName": "@ab", "N": [[], {}, [1, [2, {"x": -0.5e-3}]]], "S": "\"q\\"}, 12, 1e5, true, null])",
        R"("a\u00e9\"b")",
        "-12.5e3",
    };
    // A fixed seed yields the same edited replies on every run, so a failure can be reproduced.
    std::mt19937 random(20240601);
    int accepted = 0;
    for (const std::string& base : bases) {
        for (int round = 0; round < 5000; ++round) {
            const std::string reply = test::editedJson(base, random, 3);
            accepted += domAccepts(reply) ? 1 : 0;
            expectSameJudgement(reply);
            // Stops at the first disagreement so 20000 rounds cannot flood the log with repeats of
            // one fault.
            if (::testing::Test::HasFailure()) return;
        }
    }
    // Over 4 bases × 5000 rounds, at least 500 replies must be accepted, so the check covers
    // agreement on valid input and not only on refused input.
    EXPECT_GT(accepted, 500);  // the edits leave valid replies too, so both answers are tried
}

}  // namespace
}  // namespace velmo
