/*
 * Builds text keys that sort correctly by plain byte comparison. A key is an integer part, whose
 * first letter fixes its length, and an optional fraction that never ends in 0. keyBetween
 * validates its bounds, splits them with integerPart and prefers to step the integer part up or
 * down; only where no whole step fits does midpoint produce a longer fraction. Bad input leaves
 * through fail as a FormatError, and the class methods only convert between QString and
 * std::string around this.
 */
#include "util/indexing.h"

#include "base/errors.h"

#include <string>

namespace korvel {
namespace {

// The digits stand in ascending ASCII order, so comparing keys as strings agrees with comparing
// digit values; reordering them would break that agreement.
constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kZero = '0';
// The lowest integer part, 27 characters long. Alone it is refused as a key, since nothing could
// be placed before it.
const std::string kSmallestInteger = "A" + std::string(26, '0');
const std::string kIntegerZero = "a0";

[[noreturn]] void fail(const std::string& message) { throw FormatError(QString::fromStdString(message)); }

// An unknown character counts as 0, so keys have to pass validateOrderKey first.
int digitValue(char c)
{
    const auto pos = kDigits.find(c);
    return pos == std::string_view::npos ? 0 : static_cast<int>(pos);
}

std::string notGreater(const std::string& a, const std::string& b)
{
    return "Second order key must be greater than the first: " + a + ", " + b;
}

// A loop, not recursion: a key from outside can be thousands of digits long.
std::string midpoint(std::string_view a, const std::optional<std::string>& upper)
{
    bool bounded = upper.has_value();
    std::string_view b = bounded ? std::string_view(*upper) : std::string_view();
    std::string out;
    for (;;) {
        if (bounded && a >= b) {
            fail(notGreater(std::string(a), std::string(b)));
        }
        // A fraction ending in 0 leaves no room below it: no text over the alphabet sorts between
        // "" and "0".
        if ((!a.empty() && a.back() == kZero) || (bounded && !b.empty() && b.back() == kZero)) {
            fail("Trailing zeros are not allowed: " + std::string(a) + ", "
                 + (bounded ? std::string(b) : std::string("null")));
        }
        if (bounded) {
            // The common prefix moves to the output, with a padded by zeros: "" and "01" share
            // "0", leaving "" and "1".
            size_t n = 0;
            while (n < b.size() && (n < a.size() ? a[n] : kZero) == b[n]) {
                ++n;
            }
            if (n > 0) {
                out += b.substr(0, n);
                a = n < a.size() ? a.substr(n) : std::string_view();
                b = b.substr(n);
                continue;
            }
        }
        const int da = a.empty() ? 0 : digitValue(a[0]);
        const int db = (bounded && !b.empty()) ? digitValue(b[0]) : static_cast<int>(kDigits.size());
        // A free digit in between ends the search. With nothing on either side, (0 + 62 + 1) / 2 =
        // 31 gives "V".
        if (db - da > 1) {
            return out + kDigits[(da + db + 1) / 2];
        }
        // The digits are neighbours, but b goes on, so its first digit alone already sorts below
        // it: "1" and "25" give "2".
        if (bounded && b.size() > 1) {
            return out + b[0];
        }
        // Keeping a's digit already puts the result below b, so the upper bound falls away: "1"
        // and "2" give "1V".
        out += kDigits[da];
        a = a.empty() ? std::string_view() : a.substr(1);
        bounded = false;
    }
}

// The length includes the head and grows away from the Z/a boundary: "a" and "Z" mean 2
// characters, "z" and "A" 27.
size_t integerLength(char head)
{
    if (head >= 'a' && head <= 'z') {
        return static_cast<size_t>(head - 'a' + 2);
    }
    if (head >= 'A' && head <= 'Z') {
        return static_cast<size_t>('Z' - head + 2);
    }
    fail(std::string("Invalid order key head: ") + head);
}

void validateInteger(const std::string& part)
{
    if (part.empty() || part.size() != integerLength(part[0])) {
        fail("Invalid integer part of order key: " + part);
    }
}

std::string integerPart(const std::string& key)
{
    if (key.empty()) {
        fail("Invalid order key: " + key);
    }
    const size_t length = integerLength(key[0]);
    if (length > key.size()) {
        fail("Invalid order key: " + key);
    }
    return key.substr(0, length);
}

void validateOrderKey(const std::string& key)
{
    // A character outside the alphabet (read back from stored data) would count as "0" and break the order.
    if (key == kSmallestInteger || key.find_first_not_of(kDigits) != std::string::npos) {
        fail("Invalid order key: " + key);
    }
    const std::string i = integerPart(key);
    const std::string f = key.substr(i.size());
    if (!f.empty() && f.back() == kZero) {
        fail("Invalid order key: " + key);
    }
}

// Adds one with carry. When every digit overflows, the head moves on and the length follows it:
// "az" becomes "b00", "Yzz" becomes "Z0", and "Zz" becomes "a0". Nullopt means that the largest
// integer part is reached.
std::optional<std::string> incrementInteger(const std::string& x)
{
    validateInteger(x);
    char head = x[0];
    std::string digits = x.substr(1);
    bool carry = true;
    for (int i = static_cast<int>(digits.size()) - 1; carry && i >= 0; --i) {
        const int d = digitValue(digits[i]) + 1;
        if (d == static_cast<int>(kDigits.size())) {
            digits[i] = kZero;
        } else {
            digits[i] = kDigits[d];
            carry = false;
        }
    }
    if (!carry) {
        return head + digits;
    }
    if (head == 'Z') {
        return kIntegerZero;
    }
    if (head == 'z') {
        return std::nullopt;
    }
    const char h = static_cast<char>(head + 1);
    if (h > 'a') {
        digits.push_back(kZero);
    } else if (!digits.empty()) {
        digits.pop_back();
    }
    return h + digits;
}

// The mirror of incrementInteger: "b00" becomes "az", "a0" becomes "Zz", and "Z0" becomes "Yzz".
std::optional<std::string> decrementInteger(const std::string& x)
{
    validateInteger(x);
    char head = x[0];
    std::string digits = x.substr(1);
    const char last = kDigits.back();
    bool borrow = true;
    for (int i = static_cast<int>(digits.size()) - 1; borrow && i >= 0; --i) {
        const int d = digitValue(digits[i]) - 1;
        if (d == -1) {
            digits[i] = last;
        } else {
            digits[i] = kDigits[d];
            borrow = false;
        }
    }
    if (!borrow) {
        return head + digits;
    }
    if (head == 'a') {
        return std::string("Z") + last;
    }
    if (head == 'A') {
        return std::nullopt;
    }
    const char h = static_cast<char>(head - 1);
    if (h < 'Z') {
        digits.push_back(last);
    } else if (!digits.empty()) {
        digits.pop_back();
    }
    return h + digits;
}

std::string keyBetween(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (a) {
        validateOrderKey(*a);
    }
    if (b) {
        validateOrderKey(*b);
    }
    if (a && b && *a >= *b) {
        fail(notGreater(*a, *b));
    }
    if (!a) {
        if (!b) {
            return kIntegerZero;
        }
        const std::string ib = integerPart(*b);
        const std::string fb = b->substr(ib.size());
        // No integer part lies below this one, so the key goes under b's fraction, which cannot be
        // empty after validation.
        if (ib == kSmallestInteger) {
            return ib + midpoint("", fb);
        }
        // b has a fraction, so its bare integer part sorts before it: "a1V" gives "a1".
        if (ib < *b) {
            return ib;
        }
        auto res = decrementInteger(ib);
        if (!res) {
            fail("Cannot decrement any more");
        }
        return *res;
    }
    const std::string ia = integerPart(*a);
    const std::string fa = a->substr(ia.size());
    if (!b) {
        auto i = incrementInteger(ia);
        return i ? *i : ia + midpoint(fa, std::nullopt);
    }
    const std::string ib = integerPart(*b);
    const std::string fb = b->substr(ib.size());
    if (ia == ib) {
        return ia + midpoint(fa, fb);
    }
    // "a1" and "a3" give "a2". "a1" and "a2" have no whole step between them and give "a1V"; the
    // smaller integer part alone keeps that below b.
    auto i = incrementInteger(ia);
    if (i && *i < *b) {
        return *i;
    }
    return ia + midpoint(fa, std::nullopt);
}

std::optional<std::string> toStd(const std::optional<QString>& s)
{
    return s ? std::optional<std::string>(s->toStdString()) : std::nullopt;
}

} // namespace

QString Indexing::generateKeyBetween(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return QString::fromStdString(keyBetween(toStd(a), toStd(b)));
}

QStringList Indexing::generateNKeysBetween(int n)
{
    QStringList keys;
    if (n < 1) {
        return keys;
    }
    std::string key = kIntegerZero;
    keys.append(QString::fromStdString(key));
    for (int i = 1; i < n; ++i) {
        // Without an upper bound the integer part steps on, so "az", the 62nd key, is followed by
        // "b00".
        key = keyBetween(key, std::nullopt);
        keys.append(QString::fromStdString(key));
    }
    return keys;
}

} // namespace korvel
