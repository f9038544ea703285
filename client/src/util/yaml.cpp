/*
 * Writes a Json value as block-style YAML in one recursive pass over a single output string.
 * Yaml::encodeUtf8 hands the string to a Writer, whose value method picks by type, while list and
 * map call back into value for what they hold. Each method appends where the output now stands and
 * leaves the closing line break to whatever comes next, so the order of appends is the layout. The
 * free functions settle the form: which keys go bare, which texts fit a literal block, how a
 * double is spelled.
 */
#include "util/yaml.h"

#include "base/errors.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

namespace korvel {
namespace {

// One UTF-8 sequence at s[i]: its length (0 when malformed) and code point.
size_t decodeUtf8(std::string_view s, size_t i, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed, which also keeps the loop
    // below from reading past it.
    if (i + len > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // min refuses overlong forms: C0 AF would decode to 0x2F, below the 0x80 a two-byte sequence
    // must reach. cp has been written by now even on failure, so callers must look at the length
    // first.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// What a reader keeps as it stands inside quotes or a literal block. Readers of the 1.1 lineage take NEL and the
// Unicode line and paragraph separators for line breaks, so those count as unprintable too.
bool printable(char32_t cp)
{
    if (cp < 0x80) {
        return cp >= 0x20 && cp != 0x7F;
    }
    if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) {
        return false;
    }
    return (cp >= 0xA0 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
}

constexpr char kHex[] = "0123456789ABCDEF";

// Writes one character as a double-quoted escape, with the short form where there is one. Four hex
// digits hold no more than 0xFFFF; quoted keeps to that, since printable accepts everything from
// 0x10000 up and such characters are copied unescaped.
void appendEscape(std::string& out, char32_t cp)
{
    switch (cp) {
    case 0x00:
        out += "\\0";
        return;
    case 0x07:
        out += "\\a";
        return;
    case 0x08:
        out += "\\b";
        return;
    case 0x09:
        out += "\\t";
        return;
    case 0x0A:
        out += "\\n";
        return;
    case 0x0B:
        out += "\\v";
        return;
    case 0x0C:
        out += "\\f";
        return;
    case 0x0D:
        out += "\\r";
        return;
    case 0x1B:
        out += "\\e";
        return;
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    default:
        break;
    }
    if (cp <= 0xFF) {
        out += "\\x";
        out += kHex[(cp >> 4) & 0xF];
        out += kHex[cp & 0xF];
        return;
    }
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(cp >> shift) & 0xF];
    }
}

// Scans a text once: whether it has line breaks and whether a literal block can hold it unchanged.
struct TextFacts {
    bool hasLineFeed = false;
    bool literalSafe = true;
};

TextFacts scan(std::string_view s)
{
    TextFacts facts;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            ++i;
            continue;
        }
        if (c == '\n') {
            facts.hasLineFeed = true;
            ++i;
            continue;
        }
        if (c == '\t') {
            ++i;
            continue;
        }
        // What arrives here is a control character, DEL or a non-ASCII byte. A carriage return is
        // among them and rules out a literal block, where a reader would turn it into a line feed.
        char32_t cp = 0;
        const size_t len = decodeUtf8(s, i, cp);
        if (len == 0 || !printable(cp)) {
            facts.literalSafe = false;
            i += len == 0 ? 1 : len;
            continue;
        }
        i += len;
    }
    return facts;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool allOf(std::string_view s, bool (*pred)(char))
{
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (!pred(c)) {
            return false;
        }
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isDigitOrUnderscore(char c) { return isDigit(c) || c == '_'; }
// isxdigit is undefined for negative values, which a plain char above 0x7F may be, hence the cast.
bool isHexOrUnderscore(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '_'; }
bool isOctOrUnderscore(char c) { return (c >= '0' && c <= '7') || c == '_'; }
bool isBinOrUnderscore(char c) { return c == '0' || c == '1' || c == '_'; }

// Integers and floats as YAML readers resolve plain scalars (underscores, 0x/0o/0b, .inf/.nan) and as a plain
// number parser reads them (NaN, Infinity).
bool looksLikeNumber(std::string_view s)
{
    if (s == ".nan" || s == ".NaN" || s == ".NAN" || s == "NaN") {
        return true;
    }
    std::string_view r = s;
    if (!r.empty() && (r[0] == '+' || r[0] == '-')) {
        r.remove_prefix(1);
    }
    if (r == ".inf" || r == ".Inf" || r == ".INF" || r == "Infinity" || r == "NaN") {
        return true;
    }
    if (r.size() > 2 && r[0] == '0') {
        const char p = r[1];
        if (p == 'x' || p == 'X') {
            return allOf(r.substr(2), isHexOrUnderscore);
        }
        if (p == 'o' || p == 'O') {
            return allOf(r.substr(2), isOctOrUnderscore);
        }
        if (p == 'b' || p == 'B') {
            return allOf(r.substr(2), isBinOrUnderscore);
        }
    }
    size_t i = 0;
    // Underscores alone make no number: "1_000" counts, "_" and "." do not.
    bool digits = false;
    while (i < r.size() && isDigitOrUnderscore(r[i])) {
        digits = digits || isDigit(r[i]);
        ++i;
    }
    if (i < r.size() && r[i] == '.') {
        ++i;
        while (i < r.size() && isDigitOrUnderscore(r[i])) {
            digits = digits || isDigit(r[i]);
            ++i;
        }
    }
    if (!digits) {
        return false;
    }
    if (i < r.size() && (r[i] == 'e' || r[i] == 'E')) {
        ++i;
        if (i < r.size() && (r[i] == '+' || r[i] == '-')) {
            ++i;
        }
        const size_t start = i;
        while (i < r.size() && isDigit(r[i])) {
            ++i;
        }
        if (i == start) {
            return false;
        }
    }
    // Only a text used up entirely is a number: "1.2.3" stops at its second dot, at index 3 of 5,
    // and is not.
    return i == r.size();
}

// Checks whole words and first characters, then every byte, and ends with looksLikeNumber, since a
// key such as 42 would otherwise come back as a number.
bool keyNeedsQuotes(std::string_view k)
{
    if (k.empty() || isBlank(k.front()) || isBlank(k.back())) {
        return true;
    }
    static constexpr std::string_view reserved[] = {
        "true", "True", "TRUE", "false", "False", "FALSE", "null", "Null", "NULL", "~", "?", ":", "-", "<<",
    };
    for (auto word : reserved) {
        if (k == word) {
            return true;
        }
    }
    // Indicators that start something other than a plain scalar; quotes, tags and document markers included.
    static constexpr std::string_view leading = "{}[]>,&*#|@%\"'!`";
    if (leading.find(k.front()) != std::string_view::npos) {
        return true;
    }
    if (k.size() >= 2 && (k[0] == '-' || k[0] == '?') && isBlank(k[1])) {
        return true;
    }
    if (k.starts_with("---") || k.starts_with("...")) {
        return true;
    }
    if (k.back() == ':') {
        return true;
    }
    for (size_t i = 0; i < k.size(); ++i) {
        const auto c = static_cast<unsigned char>(k[i]);
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
        if (c == ':' && i + 1 < k.size() && isBlank(k[i + 1])) {
            return true;
        }
        // A # opens a comment only after a blank, so "a#b" stays bare and "a #b" does not.
        if (c == '#' && i > 0 && isBlank(k[i - 1])) {
            return true;
        }
        if (c >= 0x80) {
            char32_t cp = 0;
            const size_t len = decodeUtf8(k, i, cp);
            if (len == 0 || !printable(cp)) {
                return true;
            }
            i += len - 1;
        }
    }
    return looksLikeNumber(k);
}

// The shortest text that reads back as the same double, in the usual decimal notation (1.0, 0.001, 1e+21),
// whole values keeping ".0". Infinities and NaN take YAML's own spellings.
void appendDouble(std::string& out, double d)
{
    if (std::isnan(d)) {
        out += ".nan";
        return;
    }
    if (std::isinf(d)) {
        out += d < 0 ? "-.inf" : ".inf";
        return;
    }
    std::array<char, 32> buf{};
    // Without a precision argument to_chars gives the fewest digits that read back exactly, at
    // most 17, so 32 bytes are ample.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific);
    std::string_view sci(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    // Splits the text into bare digits and an exponent: 1234.5 arrives as 1.2345e+03 and gives
    // digits 12345 and exponent 3, so k is 5, n is 4 and the point goes after the fourth digit.
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    const std::string_view exp = sci.substr(e + 1);
    // from_chars takes a minus sign but no plus, so the plus is stepped over.
    std::from_chars(exp.data() + (exp.front() == '+' ? 1 : 0), exp.data() + exp.size(), exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // position of the decimal point
    // Whole values, padded with zeros: 100 has the digit 1, k 1 and n 3, so two zeros follow. Zero
    // itself has n 1 and gives 0.0.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<size_t>(n));
        out += '.';
        out += digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.001 has n -2, so two zeros go between the point and the 1.
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        // Exponent form for the rest: 1e21 has n 22 and gives 1e+21, while 1.5e-7 has n -6 and
        // gives 1.5e-7.
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += n - 1 >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(n - 1));
    }
}

// Appends to a string it only refers to, so that string must outlive it. Only the outermost call
// sets topLevel; nested values leave it false, which changes how text indents and when it falls
// back to quotes.
class Writer {
public:
    explicit Writer(std::string& out) : _out(out) {}

    // Writes the value's first line where the output stands; its further lines start at column indent.
    void value(const Json& v, int indent, bool topLevel = false)
    {
        switch (v.type()) {
        case Json::value_t::null:
            _out += "null";
            return;
        case Json::value_t::boolean:
            _out += v.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            appendInteger(v.get<qint64>());
            return;
        case Json::value_t::number_unsigned:
            appendInteger(v.get<quint64>());
            return;
        case Json::value_t::number_float:
            appendDouble(_out, v.get<double>());
            return;
        case Json::value_t::string:
            text(v.get_ref<const std::string&>(), indent, topLevel);
            return;
        case Json::value_t::array:
            list(v, indent);
            return;
        case Json::value_t::object:
            map(v, indent);
            return;
        case Json::value_t::binary:
        case Json::value_t::discarded:
            break;
        }
        throw TypeError(QStringLiteral("Cannot write a ") + jsonTypeName(v) + QStringLiteral(" value as YAML"));
    }

private:
    template <class I>
    void appendInteger(I v)
    {
        std::array<char, 24> buf{};
        const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
        _out.append(buf.data(), res.ptr);
    }

    void newline(int indent)
    {
        _out += '\n';
        _out.append(static_cast<size_t>(indent), ' ');
    }

    void list(const Json& v, int indent)
    {
        if (v.empty()) {
            _out += "[]";
            return;
        }
        bool first = true;
        for (const auto& item : v) {
            if (!first) {
                newline(indent);
            }
            first = false;
            // The marker is as wide as the added indent, so a nested list or map starts on the
            // same line and its later lines align: [[1, 2]] gives "- - 1" and then "  - 2".
            _out += "- ";
            value(item, indent + 2);
        }
    }

    void map(const Json& v, int indent)
    {
        if (v.empty()) {
            _out += "{}";
            return;
        }
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) {
                newline(indent);
            }
            first = false;
            key(it.key(), indent);
            const Json& item = it.value();
            // A filled list or map starts on a line of its own, two columns in; scalars and empty
            // containers stay beside the key.
            if ((item.is_object() || item.is_array()) && !item.empty()) {
                _out += ':';
                newline(indent + 2);
            } else {
                _out += ": ";
            }
            value(item, indent + 2);
        }
    }

    // Readers take a key before ":" only up to 1024 characters (counted here in bytes, never fewer); a longer one
    // is written as an explicit key ("? key", then ":" on the next line).
    void key(std::string_view k, int indent)
    {
        const size_t start = _out.size();
        if (keyNeedsQuotes(k)) {
            quoted(k);
        } else {
            _out += k;
        }
        // Measured after writing, so quotes and escapes count. The mark goes in at the remembered
        // start, and the new line leaves the output where map's colon must stand, under the
        // question mark.
        if (_out.size() - start > kImplicitKeyLimit) {
            _out.insert(start, "? ");
            newline(indent);
        }
    }

    static constexpr size_t kImplicitKeyLimit = 1024;

    void text(std::string_view s, int indent, bool topLevel)
    {
        if (s.empty()) {
            _out += "\"\"";
            return;
        }
        const TextFacts facts = scan(s);
        if (!facts.hasLineFeed || !facts.literalSafe) {
            quoted(s);
            return;
        }
        const bool endsInBreak = s.back() == '\n';
        const std::string_view body = endsInBreak ? s.substr(0, s.size() - 1) : s;
        // A block whose first non-empty line starts with a blank needs its indentation stated. At the top of a
        // document readers disagree on what the indicator counts from, so such a text is quoted there.
        const size_t firstContent = body.find_first_not_of('\n');
        const bool needsIndicator = firstContent != std::string_view::npos && isBlank(body[firstContent]);
        if (needsIndicator && topLevel) {
            quoted(s);
            return;
        }
        _out += '|';
        if (needsIndicator) {
            // The digit counts from the parent's indent, and list and map both hand down indent +
            // 2, so it is the same at every depth.
            _out += '2';
        }
        // "|" keeps one final line break; more than one needs "|+" to survive.
        if (!endsInBreak) {
            _out += '-';
        } else if (body.empty() || body.back() == '\n') {
            // "a\n\n" has the body "a\n", written as a line with a and an empty one, and + keeps
            // both breaks. A text of a single line break has an empty body and needs + as well.
            _out += '+';
        }
        // A document that is one text has no key to indent under; its lines go 2 in, as they would under a key.
        const int lineIndent = topLevel ? indent + 2 : indent;
        // Writes the pieces between line breaks, the last without a break after it: the next
        // newline call or encodeUtf8 supplies that. start may equal the body's size, which substr
        // answers with an empty line.
        size_t start = 0;
        while (true) {
            const size_t end = body.find('\n', start);
            newline(lineIndent);
            _out += body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
    }

    // Copies the text in stretches, broken off only where a character needs an escape. For a"b the
    // a is copied, the quote escaped, run moves to 2 and the tail b follows after the loop.
    void quoted(std::string_view s)
    {
        _out += '"';
        size_t run = 0; // start of the pending stretch copied as it stands
        for (size_t i = 0; i < s.size();) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
                ++i;
                continue;
            }
            char32_t cp = c;
            size_t len = 1;
            if (c >= 0x80) {
                len = decodeUtf8(s, i, cp);
                if (len != 0 && printable(cp)) {
                    i += len;
                    continue;
                }
                if (len == 0) {
                    cp = 0xFFFD; // malformed UTF-8
                    len = 1;
                }
            }
            _out.append(s.substr(run, i - run));
            appendEscape(_out, cp);
            i += len;
            run = i;
        }
        _out.append(s.substr(run));
        _out += '"';
    }

    std::string& _out;
};

} // namespace

std::string Yaml::encodeUtf8(const Json& value)
{
    std::string out;
    Writer(out).value(value, 0, true);
    // Also ends the last line of a literal block, which text leaves open.
    out += '\n';
    return out;
}

QString Yaml::encode(const Json& value) { return QString::fromStdString(encodeUtf8(value)); }

} // namespace korvel
