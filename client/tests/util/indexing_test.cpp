/*
 * Checks the generator of order keys, which are strings whose plain text order is the order of the
 * items, so an item can be placed between two others without changing their keys. The first letter
 * of a key sets how many digits its integer part has, and further digits form a fraction. Digits
 * run 0-9, A-Z, a-z, 62 in all, and a missing bound means that the end is open.
 */
#include "util/indexing.h"

#include "base/errors.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

// Turns a null pointer into a missing bound, so the tables can write nullptr for an open end.
std::optional<QString> k(const char* s) { return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt; }

TEST(Indexing, KeysBetween)
{
    // Between "a0" and "a1" no integer is free, so a fraction is added: V is digit 31, the middle
    // of 62. Between "a0" and "a0V" the middle of 0 and 31 rounds up to 16, which is G. With an
    // open end the integer moves instead, and "az" carries over to "b00", whose head allows two
    // digits.
    struct Case {
        const char* a;
        const char* b;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "a0"}, {nullptr, "a0", "Zz"},
        {"a0", nullptr, "a1"},    {"az", nullptr, "b00"},
        {"a0", "a1", "a0V"},      {"a0", "a0V", "a0G"},
        {"a0", "a0G", "a08"},     {"a0V", "a1", "a0l"},
        {"a0", "a01", "a00V"},    {"Zz", nullptr, "a0"},
        {nullptr, "a0V", "a0"},   {"zzzzzzzzzzzzzzzzzzzzzzzzzzz", nullptr, "zzzzzzzzzzzzzzzzzzzzzzzzzzzV"},
        {"a1", "a2", "a1V"},      {"b00", "b01", "b00V"},
        {"Zy", "Zz", "ZyV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "null") + " .. " + (c.b ? c.b : "null"));
        const QString key = Indexing::generateKeyBetween(k(c.a), k(c.b));
        EXPECT_EQ(key, QString::fromLatin1(c.expected));
        if (c.a) {
            // QString's < compares code units and not by locale, which puts digits before capitals
            // and capitals before small letters, as the keys require.
            EXPECT_LT(QString::fromLatin1(c.a), key);
        }
        if (c.b) {
            EXPECT_LT(key, QString::fromLatin1(c.b));
        }
    }
}

TEST(Indexing, BeforeTheSmallestIntegerGoesIntoTheFraction)
{
    const QString smallest = QStringLiteral("A") + QString(26, u'0');
    // No lower integer exists, and the bare smallest integer is itself rejected as a key. The
    // result must therefore sort below the fraction "1", which takes a 0 followed by the middle
    // digit V.
    const QString key = Indexing::generateKeyBetween(std::nullopt, smallest + u'1');
    EXPECT_EQ(key, smallest + QStringLiteral("0V"));
}

TEST(Indexing, KeysThousandsOfDigitsLongStillSplit)
{
    // Each digit walked used to cost a stack frame; a long enough key from outside overflowed the stack.
    const QString a = QStringLiteral("a0") + QString(200000, u'z');
    const QString b = QStringLiteral("a1");
    const QString key = Indexing::generateKeyBetween(a, b);
    EXPECT_LT(a, key);
    EXPECT_LT(key, b);
    const QString after = Indexing::generateKeyBetween(a, std::nullopt);
    EXPECT_LT(a, after);
}

TEST(Indexing, InvalidKeysFailWithTheirMessages)
{
    // "a10" is refused because its fraction ends in 0, which would leave no room between it and
    // "a1". "a" lacks the digit its head calls for, "5" is no head letter, and "b1-" and "a1 "
    // contain characters that are not digits.
    struct Case {
        const char* a;
        const char* b;
        const char* message;
    } cases[] = {
        {"a1", "a0", "Second order key must be greater than the first: a1, a0"},
        {"a10", nullptr, "Invalid order key: a10"},
        {"a", nullptr, "Invalid order key: a"},
        {"5", nullptr, "Invalid order key head: 5"},
        {nullptr, "A00000000000000000000000000", "Invalid order key: A00000000000000000000000000"},
        {"b1-", nullptr, "Invalid order key: b1-"},
        {"a0", "a1 ", "Invalid order key: a1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            Indexing::generateKeyBetween(k(c.a), k(c.b));
            // Reached when no exception was thrown. It also leaves the test, so later rows are not
            // tried.
            FAIL();
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
}

TEST(Indexing, NKeysForAnEmptyList)
{
    EXPECT_TRUE(Indexing::generateNKeysBetween(0).isEmpty());
    EXPECT_EQ(Indexing::generateNKeysBetween(1), QStringList({"a0"}));
    EXPECT_EQ(Indexing::generateNKeysBetween(3), QStringList({"a0", "a1", "a2"}));
    const QStringList many = Indexing::generateNKeysBetween(100);
    // The index equals the digit value: 10 is A and 36 is a. At 62 the single digit is used up and
    // the key grows to "b00".
    EXPECT_EQ(many[10], u"aA");
    EXPECT_EQ(many[36], u"aa");
    EXPECT_EQ(many[62], u"b00");
    QStringList sorted = many;
    sorted.sort();
    EXPECT_EQ(sorted, many);
}

TEST(Indexing, RepeatedInsertionKeepsTextOrder)
{
    // Always inserting just after the first key, and just before the last, must stay ordered.
    QString low = QStringLiteral("a0"), high = QStringLiteral("a1");
    for (int i = 0; i < 200; ++i) {
        // Even rounds move the upper bound onto the new key and odd rounds the lower one, so the
        // gap narrows from both sides.
        const QString mid = Indexing::generateKeyBetween(low, high);
        ASSERT_LT(low, mid);
        ASSERT_LT(mid, high);
        (i % 2 ? low : high) = mid;
    }
    QString key = QStringLiteral("a0");
    for (int i = 0; i < 300; ++i) {
        // The first 62 steps go from "Zz" down to "Z0", and later ones need a head with more
        // digits, so the loop also covers that change of length.
        const QString before = Indexing::generateKeyBetween(std::nullopt, key);
        ASSERT_LT(before, key);
        key = before;
    }
}

} // namespace
} // namespace korvel
