// The JSON of the bridge messages: what the reader makes of a text, what it
// refuses whole, and how the writer writes texts the page reads back.

#include "moviehost/JSON.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

using namespace base;
using namespace moviehost;

namespace {

// -- JSON into values ------------------------------------------------------

struct ParseCase {
    const char* json;
    const char* description; // of the parsed value
    Value::Kind kind;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.json << " -> " << c.description;
}

class JSONValues : public testing::TestWithParam<ParseCase> { };

TEST_P(JSONValues, ParseIntoTheKindAndDescriptionAMovieArgumentHas)
{
    std::optional<Value> value = parseJSON(GetParam().json);
    ASSERT_TRUE(value) << GetParam().json;
    EXPECT_EQ(value->kind(), GetParam().kind) << GetParam().json;
    EXPECT_EQ(value->description(), GetParam().description) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(Cases, JSONValues, testing::Values(
    ParseCase { "\"plain\"", "plain", Value::Kind::Text },
    ParseCase { "\"\"", "", Value::Kind::Text },
    ParseCase { "3", "3", Value::Kind::Number },
    ParseCase { "-0.5", "-0.5", Value::Kind::Number },
    ParseCase { "1e3", "1000", Value::Kind::Number },
    ParseCase { "2.5E-1", "0.25", Value::Kind::Number },
    ParseCase { "1e-999", "0", Value::Kind::Number },
    ParseCase { "-1e-999", "-0", Value::Kind::Number },
    // 2^64 as JavaScript writes it: beyond every integer type, and still
    // the double it was, not wrapped around.
    ParseCase { "18446744073709552000", "18446744073709551616", Value::Kind::Number },
    ParseCase { "true", "1", Value::Kind::Boolean },
    ParseCase { "false", "0", Value::Kind::Boolean },
    ParseCase { "null", "<null>", Value::Kind::Null },
    ParseCase { " [ 1 , \"a\" , null ] ", "(1, a, <null>)", Value::Kind::List },
    ParseCase { "[]", "()", Value::Kind::List },
    ParseCase { "{\"b\":2,\"a\":[true]}", "{a = (1); b = 2;}", Value::Kind::Object },
    ParseCase { "{\"k\":1,\"k\":2}", "{k = 2;}", Value::Kind::Object },
    ParseCase { "{}", "{}", Value::Kind::Object },
    // Escapes, pairs of surrogates, and lone surrogates as U+FFFD.
    ParseCase { "\"a\\\"b\\\\c\\/d\\n\\t\"", "a\"b\\c/d\n\t", Value::Kind::Text },
    ParseCase { "\"\\u00e9\\u20ac\"", "\xC3\xA9\xE2\x82\xAC", Value::Kind::Text },
    ParseCase { "\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80", Value::Kind::Text },
    ParseCase { "\"\\ud83dx\"", "\xEF\xBF\xBDx", Value::Kind::Text },
    ParseCase { "\"\\ude00\"", "\xEF\xBF\xBD", Value::Kind::Text },
    ParseCase { "\"\\ud83d\\u00e9\"", "\xEF\xBF\xBD\xC3\xA9", Value::Kind::Text },
    ParseCase { "\"caf\xC3\xA9\"", "caf\xC3\xA9", Value::Kind::Text }));

TEST(MovieHostJSON, AnEscapedNULStaysInsideTheText)
{
    std::optional<Value> value = parseJSON("\"a\\u0000b\"");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->textValue(), std::string("a\0b", 3));
}

class MalformedJSON : public testing::TestWithParam<std::string> { };

TEST_P(MalformedJSON, IsRefusedWhole)
{
    EXPECT_FALSE(parseJSON(GetParam())) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedJSON, testing::Values(
    "", " ", "[", "]", "[1,]", "[1 2]", "{\"a\"}", "{\"a\":}", "{a:1}", "{\"a\":1,}",
    "\"open", "\"bad \\x escape\"", "\"\\u12\"", "\"raw\ncontrol\"", "01", "1.", ".5", "-", "1e", "+1",
    "tru", "nul", "NaNa", "[1] 2", "{} {}", "Inf", std::string("\"a\0b\"", 5), "[\"\\ud800\\u\"]",
    // JSON has no words for these; the page sends them tagged. Nor does it
    // write a number beyond a double's range, which is refused.
    "NaN", "Infinity", "-Infinity", "[NaN]", "1e999", "-1e999", "[1e400]",
    // Nor hex numbers, single quotes or comments.
    "0x10", "'a'", "/*c*/1", "\"\\u+123\"",
    // JSON is UTF-8: a stray byte, an overlong "/", a cut sequence and a
    // surrogate written out in UTF-8 are no text.
    "\"\xB6\"", "{\"arg\xB6s\":1}", "\"\xC0\xAF\"", "\"\xE2\x82\"", "\"\xED\xA0\x80\""));

// What Debian 12's json-glib (1.6) got wrong, on this reader: it took each
// of the refused texts, wrapped integers beyond 64 bits around, cut texts
// at "\u0000" and made bytes that are no UTF-8 of a lone surrogate. Also
// what nlohmann-json alone gets wrong for the bridge: it reads a NUL byte
// as the end of the input and refuses a lone surrogate's escape.
struct JSONGlibCase {
    const char* label;
    std::string json;
    std::optional<Value> expected; // nothing: refused
};

void PrintTo(const JSONGlibCase& c, std::ostream* out)
{
    *out << c.label << ": " << testing::PrintToString(c.json);
}

class WhatJSONGlibGotWrong : public testing::TestWithParam<JSONGlibCase> { };

TEST_P(WhatJSONGlibGotWrong, TheReaderGetsRight)
{
    std::optional<Value> value = parseJSON(GetParam().json);
    if (!GetParam().expected) {
        EXPECT_FALSE(value) << value->description();
        return;
    }
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, *GetParam().expected) << value->description();
}

INSTANTIATE_TEST_SUITE_P(Cases, WhatJSONGlibGotWrong, testing::Values(
    JSONGlibCase { "leadingZero", "[01]", std::nullopt },
    JSONGlibCase { "negativeLeadingZero", "-01", std::nullopt },
    JSONGlibCase { "noIntegerPart", "[.5]", std::nullopt },
    JSONGlibCase { "noFractionDigits", "1.e3", std::nullopt },
    JSONGlibCase { "singleQuotes", "{'a':1}", std::nullopt },
    JSONGlibCase { "blockComment", "[1/*c*/]", std::nullopt },
    JSONGlibCase { "lineComment", "1 // c", std::nullopt },
    JSONGlibCase { "hashComment", "# c\n1", std::nullopt },
    JSONGlibCase { "unknownEscape", "\"\\a\"", std::nullopt },
    JSONGlibCase { "rawTab", "\"a\tb\"", std::nullopt },
    JSONGlibCase { "textAfterTheValue", "{} x", std::nullopt },
    JSONGlibCase { "secondValue", "\"a\" \"b\"", std::nullopt },
    // The library's lexer stops at a NUL byte; the reader does not.
    JSONGlibCase { "valueThenNULThenText", std::string("[1]\0garbage", 11), std::nullopt },
    JSONGlibCase { "NULInsteadOfAValue", std::string("[1,\0]", 5), std::nullopt },
    JSONGlibCase { "integerPast64Bits", "18446744073709551616", Value::number(18446744073709551616.0) },
    JSONGlibCase { "integerBelow64Bits", "-9223372036854775809", Value::number(-9223372036854775808.0) },
    JSONGlibCase { "longInteger", "[123456789012345678901234567890]", Value::list({ Value::number(1.2345678901234568e29) }) },
    JSONGlibCase { "largestUnsigned", "18446744073709551615", Value::number(18446744073709551615.0) },
    JSONGlibCase { "escapedNULInsideAText", "[\"a\\u0000b\"]", Value::list({ Value::text(std::string("a\0b", 3)) }) },
    JSONGlibCase { "escapedNULInAKey", "{\"k\\u0000\":1}", Value::object({ { std::string("k\0", 2), Value::number(1) } }) },
    JSONGlibCase { "loneHighSurrogate", "\"x\\ud800\"", Value::text("x\xEF\xBF\xBD") },
    JSONGlibCase { "loneLowSurrogateInAKey", "{\"\\udfff\":0}", Value::object({ { "\xEF\xBF\xBD", Value::number(0) } }) },
    JSONGlibCase { "twoHighSurrogates", "\"\\ud83d\\ud83d\\ude00\"", Value::text("\xEF\xBF\xBD\xF0\x9F\x98\x80") },
    // An escaped backslash before "u" starts no escape.
    JSONGlibCase { "escapedBackslashThenU", "\"\\\\ud800\"", Value::text("\\ud800") }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MovieHostJSON, NestingBeyondTheLimitIsRefusedAndWithinItParses)
{
    std::string deep = std::string(kMaximumNesting + 1, '[') + std::string(kMaximumNesting + 1, ']');
    EXPECT_FALSE(parseJSON(deep));
    std::string fits = std::string(kMaximumNesting, '[') + std::string(kMaximumNesting, ']');
    EXPECT_TRUE(parseJSON(fits));
    // A value inside kMaximumNesting lists or objects is one level too deep.
    EXPECT_FALSE(parseJSON(std::string(kMaximumNesting, '[') + "1" + std::string(kMaximumNesting, ']')));
    std::string objects;
    for (int i = 0; i < kMaximumNesting - 1; ++i)
        objects += "{\"k\":";
    EXPECT_TRUE(parseJSON(objects + "1" + std::string(kMaximumNesting - 1, '}')));
    EXPECT_FALSE(parseJSON(objects + "{\"k\":1}" + std::string(kMaximumNesting - 1, '}')));
    // Far deeper than the stack could take if the parser recursed freely.
    EXPECT_FALSE(parseJSON(std::string(1000000, '[')));
}

TEST(MovieHostJSON, MemberFindsOnlyTheMembersOfObjects)
{
    std::optional<Value> object = parseJSON(R"({"a":1})");
    ASSERT_TRUE(object);
    ASSERT_TRUE(member(*object, "a"));
    EXPECT_EQ(member(*object, "a")->numberValue(), 1);
    EXPECT_FALSE(member(*object, "b"));
    EXPECT_FALSE(member(Value::list({ Value::text("a") }), "a"));
}

// -- Writing -----------------------------------------------------------------

TEST(MovieHostJSON, TextsThatAreNotUTF8ReachTheMovieOneCharacterPerByte)
{
    // A lip-sync code of 80 or more gives a byte above 0x7F: the movie gets
    // the character of that code, not a replacement character.
    EXPECT_EQ(jsonString("0\x80\xFF"), "\"0\\u0080\\u00ff\"");
    // What is UTF-8 already is that character; the writer escapes all but
    // ASCII.
    EXPECT_EQ(jsonString("\xC3\xA9"), "\"\\u00e9\"");
    EXPECT_EQ(jsonString("\xF0\x9F\x98\x80"), "\"\\ud83d\\ude00\"");
    // An overlong form and a truncated sequence are bytes too.
    EXPECT_EQ(jsonString("\xC0\xAF"), "\"\\u00c0\\u00af\"");
    EXPECT_EQ(jsonString("\xE2\x82"), "\"\\u00e2\\u0082\"");
    EXPECT_EQ(jsonString(std::string("a\0b", 3)), "\"a\\u0000b\"");
    std::optional<Value> back = parseJSON(jsonString("\x80"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->textValue(), "\xC2\x80");
}

TEST(MovieHostJSON, WrittenTextsReadBackAsTheyWere)
{
    for (std::string text : { std::string("quote \" backslash \\ slash /"), std::string("\b\f\n\r\t\x01\x1F\x7F"), std::string("\xF0\x9F\x98\x80 \xE2\x82\xAC"), std::string() }) {
        std::optional<Value> back = parseJSON(jsonString(text));
        ASSERT_TRUE(back) << jsonString(text);
        EXPECT_EQ(back->textValue(), text);
    }
}

TEST(MovieHostJSON, AnObjectKeepsTheOrderOfItsMembers)
{
    JSONValue object = JSONValue::object();
    object["z"] = 1;
    object["a\""] = jsonText("x");
    object["m"] = false;
    std::string text = writeJSON(object);
    EXPECT_EQ(text, R"({"z":1,"a\"":"x","m":false})");
    EXPECT_EQ(writeJSON(JSONValue::object()), "{}");
    std::optional<Value> back = parseJSON(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->description(), "{a\" = x; m = 0; z = 1;}");
}

} // namespace
