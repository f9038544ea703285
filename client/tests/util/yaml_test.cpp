/*
 * Checks the YAML writer in two ways: against exact expected text, and by a round trip. In the
 * round trip yaml-cpp parses the written text, fromYaml rebuilds a Json from its nodes, and the
 * result must equal the input. resolvePlain gives unquoted scalars their type, so a text written
 * without the quotes it needs comes back as a number, boolean or null and breaks the comparison.
 */
#include "util/yaml.h"

#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

namespace korvel {
namespace {

std::string encode(const Json& v) { return Yaml::encodeUtf8(v); }

TEST(Yaml, ConfigurationText)
{
    const Json config = Json::parse(R"({
        "mixed-port": 7892,
        "allow-lan": false,
        "mode": "rule",
        "external-controller": "",
        "secret": null,
        "ratio": 0.5,
        "whole": 3.0,
        "dns": {"enable": true, "nameserver": ["https://doh.pub/dns-query", "114.114.114.114"],
                "fake-ip-filter": [], "dns-hijack": ["any:53"]},
        "proxies": [{"name": "HK 01", "type": "ss", "port": 443, "udp": true}],
        "proxy-providers": {},
        "rules": ["DOMAIN-SUFFIX,example.com,DIRECT", "MATCH,Proxy"],
        "nested": [[1, 2], [], {}]
    })");
    // Keys keep their source order, and text values are quoted even where plain text would do.
    // Lists are indented two columns below their key, a list within a list starts on the line of
    // its parent's dash, and empty containers stay inline. The double 3.0 keeps its ".0" so that
    // it reads back as a floating value.
    EXPECT_EQ(encode(config), "mixed-port: 7892\n"
                              "allow-lan: false\n"
                              "mode: \"rule\"\n"
                              "external-controller: \"\"\n"
                              "secret: null\n"
                              "ratio: 0.5\n"
                              "whole: 3.0\n"
                              "dns:\n"
                              "  enable: true\n"
                              "  nameserver:\n"
                              "    - \"https://doh.pub/dns-query\"\n"
                              "    - \"114.114.114.114\"\n"
                              "  fake-ip-filter: []\n"
                              "  dns-hijack:\n"
                              "    - \"any:53\"\n"
                              "proxies:\n"
                              "  - name: \"HK 01\"\n"
                              "    type: \"ss\"\n"
                              "    port: 443\n"
                              "    udp: true\n"
                              "proxy-providers: {}\n"
                              "rules:\n"
                              "  - \"DOMAIN-SUFFIX,example.com,DIRECT\"\n"
                              "  - \"MATCH,Proxy\"\n"
                              "nested:\n"
                              "  - - 1\n"
                              "    - 2\n"
                              "  - []\n"
                              "  - {}\n");
}

TEST(Yaml, Scalars)
{
    // Doubles switch notation by size: 1e20 is written out in digits with ".0", while 1e21 gets an
    // exponent, and on the small side 0.000001 stays decimal while 1.5e-7 does not. The text with
    // an embedded NUL is built with its length, 19, because a plain C string would end at the NUL.
    // A text with a carriage return is quoted, since YAML readers normalise line breaks inside a
    // literal block.
    const std::pair<Json, std::string> cases[] = {
        {nullptr, "null"},
        {Json::array(), "[]"},
        {-12, "-12"},
        {std::numeric_limits<quint64>::max(), "18446744073709551615"},
        {0.1, "0.1"},
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000.0"},
        {1.5e-7, "1.5e-7"},
        {0.000001, "0.000001"},
        {std::numeric_limits<double>::infinity(), ".inf"},
        {std::nan(""), ".nan"},
        {"", "\"\""},
        {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
        {"tab\there", "\"tab\\there\""},
        {std::string("nul\0bell\a esc\x1b del\x7f", 19), "\"nul\\0bell\\a esc\\e del\\x7F\""},
        {"nel\xc2\x85 ls\xe2\x80\xa8 bom\xef\xbb\xbf", "\"nel\\x85 ls\\u2028 bom\\uFEFF\""},
        {"日本語 ü", "\"日本語 ü\""},
        {"a\r\nb", "\"a\\r\\nb\""},
        // Literal blocks: clip, strip and keep.
        {"one\ntwo\n", "|\n  one\n  two"},
        {"one\ntwo", "|-\n  one\n  two"},
        {"one\n\n", "|+\n  one\n  "},
        // A document that is one text starting blank is quoted: readers disagree on the indicator there.
        {"\tx\ny", "\"\\tx\\ny\""},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        // The writer ends the document with a line break, which the table leaves out.
        EXPECT_EQ(encode(value), text + "\n");
    }
}

TEST(Yaml, LiteralBlocksUnderKeysAndListItems)
{
    // Covers first lines that start with blanks, with a tab and with a line break, both under a
    // key and in a list.
    const Json v = {{"script", "function main(c) {\n  return c;\n}\n"},
                    {"tab", "\tx\ny"},
                    {"lead", {"  two blanks\nthen text", "\nleading break"}}};
    // In "|2-" the digit states the indentation, since a reader would otherwise take leading
    // blanks as part of it. It counts from the parent: the list under "lead" sits at column 2, so
    // its block text starts at column 4, and the two blanks of the text move "two blanks" to
    // column 6. A leading line break needs no digit, because the first line with content begins
    // with a letter.
    EXPECT_EQ(encode(v), "script: |\n"
                         "  function main(c) {\n"
                         "    return c;\n"
                         "  }\n"
                         "tab: |2-\n"
                         "  \tx\n"
                         "  y\n"
                         "lead:\n"
                         "  - |2-\n"
                         "      two blanks\n"
                         "    then text\n"
                         "  - |-\n"
                         "    \n"
                         "    leading break\n");
}

TEST(Yaml, Keys)
{
    // Unlike text values, keys stay bare unless a reader could misread them. A colon separates
    // only before a blank or at the end, and "#" starts a comment only at the start or after a
    // blank, so "a:b" and "a#b" are bare but "a: b", "a:" and "a #b" are quoted. Likewise "-a" is
    // bare and "- a" is not. "1.2.3" is no number and stays bare, whereas "1_000" is quoted
    // because YAML 1.1 readers take it as one.
    const std::pair<const char*, const char*> cases[] = {
        {"dns-hijack", "dns-hijack"},
        {"a:b", "a:b"},
        {"a#b", "a#b"},
        {"日本", "日本"},
        {"-a", "-a"},
        {"true", "\"true\""},
        {"False", "\"False\""},
        {"null", "\"null\""},
        {"~", "\"~\""},
        {"", "\"\""},
        {" a", "\" a\""},
        {"a ", "\"a \""},
        {"a:", "\"a:\""},
        {"a: b", "\"a: b\""},
        {"a #b", "\"a #b\""},
        {"#a", "\"#a\""},
        {"[a", "\"[a\""},
        {"{a", "\"{a\""},
        {"&a", "\"&a\""},
        {"*a", "\"*a\""},
        {"|a", "\"|a\""},
        {">a", "\">a\""},
        {"@a", "\"@a\""},
        {"%a", "\"%a\""},
        {",a", "\",a\""},
        {"'a'", "\"'a'\""},
        {"\"a", "\"\\\"a\""},
        {"!a", "\"!a\""},
        {"- a", "\"- a\""},
        {"? a", "\"? a\""},
        {"-", "\"-\""},
        {"?", "\"?\""},
        {":", "\":\""},
        {"<<", "\"<<\""},
        {"--- a", "\"--- a\""},
        {"123", "\"123\""},
        {"-1.5", "\"-1.5\""},
        {"1e5", "\"1e5\""},
        {"0x1F", "\"0x1F\""},
        {"1_000", "\"1_000\""},
        {".inf", "\".inf\""},
        {"NaN", "\"NaN\""},
        {"1.2.3", "1.2.3"},
        {"line\nbreak", "\"line\\nbreak\""},
        {"t\tab", "\"t\\tab\""},
    };
    for (const auto& [key, text] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(encode(Json{{key, 1}}), std::string(text) + ": 1\n");
    }
}

// The value a YAML 1.2 reader gives a node, by the core schema for plain scalars.
Json resolvePlain(const std::string& s)
{
    // This pattern has to be tried before the floating one, which also matches bare digits and
    // would turn 42 into a double.
    static const std::regex integer("[-+]?[0-9]+");
    static const std::regex floating(R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?)");
    if (s == "null" || s == "~" || s.empty()) {
        return nullptr;
    }
    if (s == "true" || s == "false") {
        return s == "true";
    }
    if (std::regex_match(s, integer)) {
        // Values without a minus go through the unsigned conversion, so the largest 64-bit number,
        // 18446744073709551615, still fits.
        return s[0] == '-' ? Json(std::stoll(s)) : Json(std::stoull(s));
    }
    if (std::regex_match(s, floating) || s == ".inf" || s == "-.inf") {
        return s == ".inf"    ? std::numeric_limits<double>::infinity()
               : s == "-.inf" ? -std::numeric_limits<double>::infinity()
                              : std::stod(s);
    }
    // Whatever matched no rule is text. This includes "False", "0x1F" and "1_000", which the
    // writer nevertheless quotes as keys.
    return s;
}

// Rebuilds a Json recursively from parsed nodes and reports problems as test failures on the way,
// so callers need only compare the result.
Json fromYaml(const YAML::Node& n)
{
    switch (n.Type()) {
    case YAML::NodeType::Null:
        return nullptr;
    case YAML::NodeType::Scalar:
        // yaml-cpp tags quoted and block scalars with "!" and leaves plain ones to be resolved. A
        // quoted "123" therefore stays text, while a bare 123 becomes a number.
        return n.Tag() == "!" ? Json(n.Scalar()) : resolvePlain(n.Scalar());
    case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const auto& item : n) {
            out.push_back(fromYaml(item));
        }
        return out;
    }
    case YAML::NodeType::Map: {
        Json out = Json::object();
        for (const auto& entry : n) {
            const YAML::Node& key = entry.first;
            // A bare key must read as text, not as a number, boolean or null.
            EXPECT_TRUE(key.Tag() == "!" || resolvePlain(key.Scalar()).is_string()) << key.Scalar();
            out[key.Scalar()] = fromYaml(entry.second);
        }
        return out;
    }
    case YAML::NodeType::Undefined:
        break;
    }
    // Only an undefined node gets here. ADD_FAILURE records it without stopping, so a value still
    // has to be returned.
    ADD_FAILURE() << "undefined node";
    return nullptr;
}

TEST(Yaml, ReadsBackAwkwardScalarsAndKeys)
{
    // Holds texts that look like other types, YAML syntax, control characters and unusual line
    // breaks. The entry with an embedded NUL passes its length, 10, for the text to survive beyond
    // it.
    const std::string texts[] = {
        "plain",
        "",
        " ",
        "  lead and trail  ",
        "true",
        "False",
        "NULL",
        "~",
        "null",
        "123",
        "-7",
        "0x1F",
        "0o17",
        "1_000",
        "1e3",
        ".5",
        "+.inf",
        ".NaN",
        "Infinity",
        "yes",
        "off",
        "<<",
        "=",
        "a: b",
        "a:b",
        "a #b",
        "#c",
        "- x",
        "-x",
        "? q",
        "?q",
        ":z",
        "[x]",
        "{x}",
        "&anchor",
        "*alias",
        "!tag",
        "%dir",
        "@at",
        "`tick`",
        "|bar",
        ">gt",
        ",comma",
        "'single'",
        "\"double\"",
        "--- doc",
        "...",
        "back\\slash",
        "tab\tinside",
        "\ttab lead",
        "ctrl\x01\x02\x1f",
        "del\x7f",
        "nel\xc2\x85",
        "ls\xe2\x80\xa8ps\xe2\x80\xa9",
        "bom\xef\xbb\xbf",
        "日本語",
        "emoji \xf0\x9f\x98\x80",
        "cr\rlf",
        "crlf\r\nline",
        "two\nlines",
        "ends\n",
        "ends twice\n\n",
        "\n",
        "\n\n",
        "\nlead break",
        "  first blank\nsecond",
        "\tfirst tab\nsecond",
        "   \nblank line first",
        "trailing blanks  \nline  ",
        "a\n  more\n    indented\n",
        "# not a comment\n- not a list\nkey: not a map",
        std::string("nul\0inside", 10),
        "x\n\n\ny",
    };
    Json map = Json::object();
    Json list = Json::array();
    for (const auto& t : texts) {
        map[t] = t;
        list.push_back(t);
        // Places the same text as a key inside a list item, as an item below that key and as a
        // value one level further down, so quoting and block indentation are tested at several
        // depths.
        list.push_back(Json{{t, Json::array({t, Json{{"k", t}}})}});
    }
    // The "deep" entry repeats the whole list further in, where the blocks need larger
    // indentation.
    const Json value = {{"map", map},
                        {"list", list},
                        {"deep", {{"a", {{"b", list}}}}},
                        {"numbers", {0.1, 1.0, -0.0, 1e21, 1.5e-7, 123456789.125, -42, 0}}};
    const std::string text = encode(value);
    YAML::Node read;
    ASSERT_NO_THROW(read = YAML::Load(text)) << text;
    EXPECT_EQ(fromYaml(read), value) << text;
    for (const auto& t : texts) {
        // Each text is also written as a whole document, where it has no parent to be indented
        // from and the writer may choose another style.
        EXPECT_EQ(fromYaml(YAML::Load(encode(Json(t)))), Json(t)) << t;
    }
}

// A key longer than readers take before ":" (1024) is written as an explicit key and reads back, whatever the
// value under it.
TEST(Yaml, LongKeysAreWrittenExplicitly)
{
    const std::string bare1024(1024, 'k');
    const std::string bare1025(1025, 'k');
    // A key of exactly 1024 bytes still fits the short form. One byte more switches to "?" with
    // the value after ":" on its own line.
    EXPECT_EQ(encode(Json{{bare1024, 1}}), bare1024 + ": 1\n");
    EXPECT_EQ(encode(Json{{bare1025, 1}}), "? " + bare1025 + "\n: 1\n");
    // Quotes count: 1023 letters and a blank at the end need 1026 bytes.
    const std::string quoted = std::string(1022, 'q') + " ";
    // The key is 1022 letters and a blank, 1023 bytes. The blank at the end forces quotes, and the
    // two marks bring it to 1025, one over the limit. A list below such a key starts on the line
    // after the bare colon.
    EXPECT_EQ(encode(Json{{"m", {{quoted, {1, 2}}}}}), "m:\n  ? \"" + quoted + "\"\n  :\n    - 1\n    - 2\n");

    // Fewer than 1024 characters but more bytes, as a subscription's folded lines of node names gave.
    std::string wide;
    // Each round adds 22 characters but 26 bytes, as the two Japanese characters take three bytes
    // each. The loop stops after 43 rounds at 1118 bytes and only 946 characters, so a limit
    // counted in characters would miss this key.
    while (wide.size() < 1100) {
        wide += "日本, JP-05 | TROJAN\" - ";
    }
    // Puts long keys over null, a map, a block text and an empty list, including a long key nested
    // below another and one that opens a list item beside a short key.
    const Json value = {
        {wide, nullptr},
        {bare1025, {{"a", 1}, {bare1025, "two\nlines"}}},
        {"list", Json::array({Json{{bare1025, Json::array()}, {"b", Json::object()}}, Json{{wide, "x"}}})},
    };
    const std::string text = encode(value);
    YAML::Node read;
    ASSERT_NO_THROW(read = YAML::Load(text)) << text;
    EXPECT_EQ(fromYaml(read), value) << text;
}

} // namespace
} // namespace korvel
