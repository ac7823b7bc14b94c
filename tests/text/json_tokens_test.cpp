// The tokens take a reply exactly when simdjson's DOM parser does, stray bytes read
// as U+FFFD; the JSON reader built on them holds the same tree as the DOM parser
// reads, each scalar as its own text.
#include "text/json_tokens.h"

#include <gtest/gtest.h>

#include <random>

#include "text/gb18030_codec.h"
#include "text/json_reader.h"
#include "support/json_edits.h"

namespace velmo {
namespace {

bool tokensTake(const std::string& reply) {
    std::string bytes = reply;
    return JsonTokens().parse(bytes);
}

// What the DOM parser makes of a reply whose stray bytes were read as U+FFFD.
bool domAccepts(const std::string& reply, simdjson::dom::parser& parser, simdjson::dom::element& root) {
    const simdjson::padded_string json(replaceInvalidUtf8(reply));
    return parser.parse(json).get(root) == simdjson::SUCCESS;
}

bool domAccepts(const std::string& reply) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    return domAccepts(reply, parser, root);
}

void expectSameJudgement(const std::string& reply) {
    const bool accepted = domAccepts(reply);
    EXPECT_EQ(tokensTake(reply), accepted) << reply.substr(0, 60) << " (" << reply.size() << " bytes)";
    EXPECT_EQ(JsonReader::fromUtf8(reply).valid(), accepted) << reply.substr(0, 60) << " (" << reply.size() << " bytes)";
}

// The reader's node holds what the DOM parser read there: the same kind, names and
// order, and a scalar's text reads as the DOM parser's value.
void expectSameTree(const JsonNode& node, simdjson::dom::element dom, const std::string& where) {
    switch (dom.type()) {
        case simdjson::dom::element_type::OBJECT: {
            ASSERT_TRUE(node.isObject()) << where;
            const simdjson::dom::object object = dom.get_object().value_unsafe();
            ASSERT_EQ(node.size(), object.size()) << where;
            std::size_t i = 0;
            for (const auto [key, value] : object) {
                EXPECT_EQ(node.at(i).key(), key) << where;
                expectSameTree(node.at(i++), value, where + "." + std::string(key));
            }
            return;
        }
        case simdjson::dom::element_type::ARRAY: {
            ASSERT_TRUE(node.isArray()) << where;
            const simdjson::dom::array array = dom.get_array().value_unsafe();
            ASSERT_EQ(node.size(), array.size()) << where;
            std::size_t i = 0;
            for (const simdjson::dom::element value : array) {
                expectSameTree(node.at(i), value, where + "[" + std::to_string(i) + "]");
                ++i;
            }
            return;
        }
        default: {
            ASSERT_FALSE(node.isObject() || node.isArray()) << where;
            simdjson::dom::parser scalarParser;
            simdjson::dom::element scalar;
            const simdjson::padded_string text(node.rawUtf8());
            ASSERT_EQ(scalarParser.parse(text).get(scalar), simdjson::SUCCESS) << where << ": " << node.rawUtf8();
            EXPECT_EQ(simdjson::minify(scalar), simdjson::minify(dom)) << where;
        }
    }
}

std::string nested(int levels, bool objects, const std::string& inner) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
    text += inner;
    for (int i = 0; i < levels; ++i) text += objects ? "}" : "]";
    return text;
}

TEST(JsonTokens, RefuseWhatTheDomParserRefuses) {
    std::vector<std::string> replies = {
        // numbers
        "[0]", "[-0]", "[01]", "[1.]", "[.5]", "[-]", "[1e]", "[1E+2]", "[1e400]", "[-1e-400]", "[4.9e-324]",
        "[18446744073709551615]", "[18446744073709551616]", "[-9223372036854775809]", "[123456789012345678901234]",
        "[1234567]", "[12345678]", "[123456789012345678]", "[1234567890123456789]", "[-123456789012345678]", "[00]",
        "[-01]", "[1 ]", "[1\t,2]", "[1-2]", "[--1]", "[-a]", "[+1]", "[@]",
        // strings and escapes
        R"(["\/\b\f\n\r\t\"\\"])", R"(["\x"])", R"(["\u12"])", R"(["\u12g4"])", R"(["\ud800"])", R"(["\udc00"])",
        R"(["\ud800\u0041"])", R"(["\ud83d\ude00"])", "[\"\x01\"]", "[\"a\xFF\"]", "[\"\xE4\xB8\"]",
        // one-letter escapes, far apart or side by side, before or after a \u escape
        R"(["\/\n\ud800"])", R"(["\/\u0041\q"])", R"(["\\\u00e9\/"])", R"(["\"\uZZZZ"])",
        R"(["a\/bcdefghijklmnopq\/r\t\\\"s"])", R"(["abcdefghijklmnop\/qrstuvwx\x"])", R"(["\\\\\\\q"])",
        // an escape in a later string than the last one with escapes
        R"(["a\n", "b", "c\q"])", R"(["\\", "\q"])", R"(["\\\"", "ok", "\/"])", R"({"k\n": "v", "w": "\x"})",
        // names
        R"({"a\q": 1})", R"({"\u0041": 1})", R"({"a": 1, "a": 2})", R"({1: 2})", R"({"a"})", R"({"a":})",
        // literals
        "[true, false, null]", "[tru]", "[truee]", "[nul]", "[nulls]", "[True]", "[true ,false\n]", "[nullx]",
        // structure
        "{}", "[]", " [1] ", "[1]\n", "[1] x", "[1]]", "[,]", "[1,,2]", "[1,]", R"({"a":1,})", R"({"a":1 "b":2})",
        "[[1]2]", "[{}{}]", R"(["a":1])", R"({"b": "c": {}, "d": []})", "", "   ", "[", "{\"a\": [1, 2}",
        "[:]", R"({"a"::1})", R"({"a":1:})", "{,}", "[}", "{]",
        // a scalar alone
        "12", " 12 ", "12 x", "-", "\"text\"", "\"te\\qxt\"", "\"a\" \"b\"", "null", "nul", "true ", "12345678901234567890123",
        "1e400", "\"\\ud800\"", "falsef", "truex", "nullnull", "false1", "1x", "-1.5e3e", "0x10", "\"a\"b",
        "false" + std::string(80, '\t'), "12" + std::string(2000, ' '), "\"a\"" + std::string(100, '\n'),
    };
    for (const int levels : {1023, 1024, 1025}) {
        for (const bool objects : {false, true}) {
            for (const std::string inner : {"", "1", "[]", "{}"}) replies.push_back(nested(levels, objects, inner));
        }
    }
    for (const std::string& reply : replies) expectSameJudgement(reply);
}

TEST(JsonTokens, AgreeWithTheDomParserOnEditedReplies) {
    const std::vector<std::string> bases = {
        R"({"a": [1, -2.5e3, true, false, null, "x\n\u00e9\ud83d\ude00"], "b": {"c": {}, "d": []}, "e": "\/", "f": 0})",
        R"([{"Uin": 0, "UserName": "@ab", "N": [[], {}, [1, [2, {"x": -0.5e-3}]]], "S": "\"q\\"}, 12, 1e5, true, null])",
        R"("a\u00e9\"b")",
        "{ \"\\u0041b\" :\t[ 1 ,\"x\" ] ,\r\n\"c\\\"d\": {\"e\" : null } , \"\" : -0 }",
        "-12.5e3",
        // shaped like a contact: escaped slashes and quotes in several strings, long integers
        R"({"H": "\/a\/b?u=@c", "N": "x<span class=\"e\"></span>", "A": 33783847, "U": 4294967295, "S": "plain"})",
    };
    std::mt19937 random(20240601);
    int accepted = 0;
    for (const std::string& base : bases) {
        for (int round = 0; round < 5000; ++round) {
            const std::string reply = test::editedJson(base, random, 3);
            expectSameJudgement(reply);
            simdjson::dom::parser parser;
            simdjson::dom::element root;
            if (domAccepts(reply, parser, root)) {
                ++accepted;
                expectSameTree(JsonReader::fromUtf8(reply).root(), root, "root");
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(accepted, 500);  // the edits leave valid replies too, so both answers are tried
}

}  // namespace
}  // namespace velmo
