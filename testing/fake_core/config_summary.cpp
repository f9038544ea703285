/*
 * Reads just enough of a YAML configuration to list its port, proxies, groups, rules and provider
 * names, without a YAML library. The text first has to show a known key near its start; it is then
 * cut into lines with their indent, and each key at indent 0 opens a section that runs to the next
 * such key. Section lines become items, held either as text or as a map, and small helpers split
 * inline lists and maps with regard to quotes and brackets. Entries that do not fit are passed
 * over, not reported, and nothing is kept between calls.
 */
#include "config_summary.h"

#include <cctype>
#include <map>
#include <sstream>

namespace fake_core {
namespace {

// The cast matters for UTF-8 names: std::isspace is undefined for negative values, which a plain
// char may hold. Text of blanks only gives an empty string.
std::string trim(const std::string& s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) {
        ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) {
        --e;
    }
    return s.substr(b, e - b);
}

// Cuts a comment (" #" outside quotes) from a line.
std::string stripComment(const std::string& line)
{
    // Holds the quote character that is open, or 0. A '#' inside quotes or inside a word stays:
    // name: "a #1" # x keeps "a #1" and loses only the end.
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string unquote(const std::string& raw)
{
    const std::string s = trim(raw);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        std::string out;
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            // The backslash is dropped and the next character is kept as it is, so "a\"b" gives
            // a"b. The bound keeps the closing quote from being taken as an escaped character.
            if (s[i] == '\\' && i + 2 < s.size()) {
                ++i;
            }
            out += s[i];
        }
        return out;
    }
    if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
        std::string out;
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            out += s[i];
            // In single quotes, a doubled quote stands for one: 'it''s' gives it's. The second of
            // the pair is skipped.
            if (s[i] == '\'' && s[i + 1] == '\'') {
                ++i;
            }
        }
        return out;
    }
    return s;
}

// Splits at the commas that are outside quotes and brackets.
std::vector<std::string> splitTopLevel(const std::string& s)
{
    // As an example, a, [b, c], "d, e" gives three parts, because the commas inside brackets and
    // quotes do not split.
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    char quote = 0;
    for (char c : s) {
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.push_back(trim(current));
            current.clear();
            continue;
        }
        current += c;
    }
    // A trailing comma adds no empty part, while two commas in a row do give one between them.
    if (!trim(current).empty()) {
        parts.push_back(trim(current));
    }
    return parts;
}

// "key: value" (value may be empty); false when the text is no mapping entry.
bool splitKey(const std::string& s, std::string& key, std::string& value)
{
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ':' && (i + 1 == s.size() || s[i + 1] == ' ')) {
            key = unquote(s.substr(0, i));
            value = trim(s.substr(i + 1));
            return true;
        } else if (c == '[' || c == '{') {
            // A bracket before any colon means a flow list or map, whose inner colons are not this
            // line's. On false, key and value are left untouched.
            return false;
        }
    }
    return false;
}

std::vector<std::string> flowList(const std::string& s)
{
    std::vector<std::string> items;
    const std::string t = trim(s);
    // Anything that is not wholly in brackets gives an empty list, including an empty value.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') {
        return items;
    }
    for (const std::string& part : splitTopLevel(t.substr(1, t.size() - 2))) {
        items.push_back(unquote(part));
    }
    return items;
}

using Entry = std::map<std::string, std::string>; // scalar values; lists kept in flow form

Entry flowMap(const std::string& s)
{
    Entry entry;
    const std::string t = trim(s);
    if (t.size() < 2 || t.front() != '{' || t.back() != '}') {
        return entry;
    }
    for (const std::string& part : splitTopLevel(t.substr(1, t.size() - 2))) {
        std::string key;
        std::string value;
        if (splitKey(part, key, value)) {
            // When a key is repeated, the last value wins. Nested lists and maps stay as text
            // here.
            entry[key] = value;
        }
    }
    return entry;
}

struct Line {
    int indent = 0;
    std::string text;
};

std::vector<Line> readLines(const std::string& text)
{
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        // Comments go before the blank check, so a line with nothing but a comment is dropped too.
        // Indent is measured before trimming, which would remove it.
        const std::string clean = stripComment(raw);
        if (trim(clean).empty()) {
            continue;
        }
        int indent = 0;
        while (indent < int(clean.size()) && clean[indent] == ' ') {
            ++indent;
        }
        lines.push_back({indent, trim(clean)});
    }
    return lines;
}

// The space after the dash is required, so a "---" document marker is not taken as an item.
bool isItem(const Line& line) { return line.text == "-" || line.text.rfind("- ", 0) == 0; }

// One list item of a section: "- value" or a flow map as text, else the entries of its block map and the block
// lists under its keys.
struct Item {
    std::string scalar;
    Entry entry;
    std::map<std::string, std::vector<std::string>> lists;
};

std::vector<Item> sectionItems(const std::vector<Line>& lines, std::size_t start, std::size_t end)
{
    std::vector<Item> items;
    // Set by the first item of the section. Items at another indent are members of a list inside
    // the current item.
    int itemIndent = -1;
    int mapIndent = -1; // where the keys of the item's block map stand; deeper keys belong to nested maps
    std::string listKey;
    // Needs at least one item, since it writes to the last. A key with no value, such as
    // "proxies:", is remembered so that the dashes below it go into its list; a key with a value
    // ends that list.
    const auto takeEntry = [&](const std::string& text) {
        std::string key;
        std::string value;
        if (splitKey(text, key, value)) {
            items.back().entry[key] = value;
            listKey = value.empty() ? key : std::string();
            return true;
        }
        return false;
    };
    for (std::size_t i = start; i < end; ++i) {
        const Line& line = lines[i];
        if (isItem(line) && (itemIndent < 0 || line.indent == itemIndent)) {
            itemIndent = line.indent;
            items.emplace_back();
            listKey.clear();
            const std::size_t restAt = line.text.find_first_not_of(' ', 1);
            const std::string rest = restAt == std::string::npos ? std::string() : line.text.substr(restAt);
            // For "  - name: x" the indent is 2 and the text starts 2 further on, so the other
            // keys of this item are expected at 4. A bare dash assumes the usual two columns.
            mapIndent = line.indent + int(restAt == std::string::npos ? 2 : restAt);
            // Flow maps are kept whole for entryOf(). Other text is tried as "key: value" first,
            // so a rule like MATCH,Proxy, which has no such colon, stays as scalar text.
            if (rest.empty() || rest.front() == '{' || !takeEntry(rest)) {
                items.back().scalar = rest;
            }
            continue;
        }
        if (items.empty()) {
            continue;
        }
        if (isItem(line)) {
            if (!listKey.empty()) {
                items.back().lists[listKey].push_back(unquote(line.text.substr(1)));
            }
            continue;
        }
        // Deeper lines belong to nested maps, and their keys must not overwrite the item's own,
        // such as a nested "type".
        if (line.indent == mapIndent) {
            takeEntry(line.text);
        }
    }
    return items;
}

Entry entryOf(const Item& item) { return item.scalar.empty() ? item.entry : flowMap(item.scalar); }

std::vector<std::string> membersOf(const Item& item, const Entry& entry)
{
    // A block list is preferred. With a flow list the key has a value, so it is found among the
    // entries instead.
    if (auto it = item.lists.find("proxies"); it != item.lists.end()) {
        return it->second;
    }
    if (auto it = entry.find("proxies"); it != entry.end()) {
        return flowList(it->second);
    }
    return {};
}

bool looksPlain(const std::string& text)
{
    // Only the first 512 bytes are searched, so text without one of these keys near its start is
    // refused early.
    const std::string head = text.substr(0, 512);
    for (const char* marker : {"proxies:", "proxy-groups:", "rules:", "mixed-port:", "port:"}) {
        if (head.find(marker) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

ConfigSummary readConfigSummary(const std::string& text)
{
    ConfigSummary summary;
    summary.plain = looksPlain(text);
    if (!summary.plain) {
        return summary;
    }
    const std::vector<Line> lines = readLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].indent != 0) {
            continue;
        }
        std::size_t end = i + 1;
        // YAML allows the dashes of a list to stand at the same indent as their key, so items at
        // indent 0 still belong to this section.
        while (end < lines.size() && (lines[end].indent > 0 || isItem(lines[end]))) {
            ++end;
        }
        std::string key;
        std::string value;
        if (!splitKey(lines[i].text, key, value)) {
            continue;
        }
        if (key == "mixed-port") {
            const std::string port = unquote(value);
            // At most five digits means std::stoi can neither throw nor overflow. A number above
            // 65535, such as 70000, becomes 0.
            if (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos) {
                const int n = std::stoi(port);
                summary.mixedPort = n <= 65535 ? n : 0;
            }
        } else if (key == "proxies") {
            for (const Item& item : sectionItems(lines, i + 1, end)) {
                const Entry entry = entryOf(item);
                if (auto name = entry.find("name"); name != entry.end()) {
                    // A proxy without a name is left out, and one without a type gets an empty
                    // type. Groups below fall back to "select" instead.
                    summary.proxies.push_back(
                        {unquote(name->second), entry.count("type") ? unquote(entry.at("type")) : ""});
                }
            }
        } else if (key == "proxy-groups") {
            for (const Item& item : sectionItems(lines, i + 1, end)) {
                const Entry entry = entryOf(item);
                if (auto name = entry.find("name"); name != entry.end()) {
                    summary.groups.push_back({unquote(name->second),
                                              entry.count("type") ? unquote(entry.at("type")) : "select",
                                              membersOf(item, entry)});
                }
            }
        } else if (key == "rules") {
            for (const Item& item : sectionItems(lines, i + 1, end)) {
                if (!item.scalar.empty()) {
                    summary.rules.push_back(unquote(item.scalar));
                }
            }
        } else if (key == "proxy-providers" && end > i + 1) {
            // The section must have at least one line, since the first one sets the indent of the
            // provider names. Deeper lines are each provider's own settings.
            const int childIndent = lines[i + 1].indent;
            for (std::size_t j = i + 1; j < end; ++j) {
                std::string name;
                std::string rest;
                if (lines[j].indent == childIndent && splitKey(lines[j].text, name, rest)) {
                    summary.providers.push_back(name);
                }
            }
        }
        // The loop's own ++i then lands on the next top-level key.
        i = end - 1;
    }
    return summary;
}

ConfigSummary sampleConfig()
{
    // Filled in by hand, not parsed. Each group member is a proxy above, another group or DIRECT,
    // so changing a name here means changing it in the groups too.
    ConfigSummary s;
    s.plain = true;
    s.proxies = {{"Hong Kong 01", "ss"}, {"Tokyo 01", "vmess"}, {"Singapore 01", "trojan"}};
    s.groups = {{"Proxy", "select", {"Auto", "Hong Kong 01", "Tokyo 01", "Singapore 01", "DIRECT"}},
                {"Auto", "url-test", {"Hong Kong 01", "Tokyo 01", "Singapore 01"}}};
    s.rules = {"DOMAIN-SUFFIX,local,DIRECT", "GEOIP,CN,DIRECT", "MATCH,Proxy"};
    return s;
}

} // namespace fake_core
