// The record machinery on a record that holds every kind of field.

#include "base/record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace korvel {

// The quoted texts pair with the enumerators by position, so red is read and written as "red-ish"
// and the bare text "red" is refused.
KORVEL_ENUM_EXTERNAL(Colour, ("red-ish", "blue"), red, blue)

struct Inner {
    bool on = false;
    double width = 0.0;
};
KORVEL_RECORD(Inner, KORVEL_FIELD(on), KORVEL_FIELD(width))
KORVEL_RECORD_DEFINE(Inner)

struct Sample {
    std::optional<qint64> id;
    QString name = QStringLiteral("n");
    // A default other than zero lets the tests tell a field that kept its default from one that
    // was reset to an empty value.
    qint64 count = 7;
    Colour colour = Colour::blue;
    QList<QString> tags;
    Map<QString, qint64> weights;
    Set<QString> flags;
    Inner inner;
    std::optional<Inner> maybe;
    QString renamed;
};
// The order of this list is the order of the JSON keys and of the string form. The field renamed
// is written under "re-named"; "old_name" is consulted only on reading, when "re-named" is absent.
KORVEL_RECORD(Sample, KORVEL_FIELD(id), KORVEL_FIELD(name), KORVEL_FIELD(count), KORVEL_FIELD(colour),
              KORVEL_FIELD(tags), KORVEL_FIELD(weights), KORVEL_FIELD(flags), KORVEL_FIELD(inner), KORVEL_FIELD(maybe),
              KORVEL_FIELD(renamed).key("re-named").alt("old_name"))
KORVEL_RECORD_DEFINE(Sample)

struct WithRequired {
    Colour colour = Colour::red;
};
// Without its key the read throws instead of falling back to the red that the struct gives as
// default.
KORVEL_RECORD(WithRequired, KORVEL_FIELD(colour).required())
KORVEL_RECORD_DEFINE(WithRequired)

struct WithSkipped {
    QString name;
    // Derived from name; no part of the value.
    qint64 cachedLength = -1;
};
// The skipped member still has to be named here: the list is checked against the struct's member
// count, which is two.
KORVEL_RECORD(WithSkipped, KORVEL_FIELD(name), KORVEL_SKIP(cachedLength))
KORVEL_RECORD_DEFINE(WithSkipped)

// The member count KORVEL_RECORD checks its list against: exact, with every kind of member a record holds
// (nullable lists of text included, which a careless count mistakes for text).
struct EveryKind {
    std::optional<qint64> a;
    QString b;
    QList<QString> c;
    std::optional<QList<QString>> d;
    Map<QString, qint64> e;
    Set<QString> f;
    Inner g;
    std::optional<Inner> h;
    QList<Inner> i;
    Json j;
    QDateTime k;
    Colour l = Colour::red;
    std::chrono::microseconds m{};
    double n = 0;
};
// The members a to n make 14. Both neighbours are checked as well, because an aggregate also
// accepts fewer initialisers than it has members, so a test for "at least" would let 13 pass.
static_assert(detail::hasMembers<EveryKind, 14>);
static_assert(!detail::hasMembers<EveryKind, 13>);
static_assert(!detail::hasMembers<EveryKind, 15>);

namespace {

// Sets every field of Sample except count and colour, which stay at 7 and blue; inner.on also
// stays false.
Sample filled()
{
    Sample s;
    // Doubles near 2^60 lie 256 apart, so a detour through double anywhere would drop the 3 and
    // show up in the round trip.
    s.id = (qint64{1} << 60) + 3;
    s.name = QStringLiteral("alpha");
    s.tags = {QStringLiteral("a"), QStringLiteral("b")};
    s.weights.insert(QStringLiteral("x"), 1);
    s.weights.insert(QStringLiteral("y"), 2);
    s.flags.insert(QStringLiteral("f1"));
    s.flags.insert(QStringLiteral("f2"));
    s.inner.width = 750;
    s.maybe = Inner{true, 0.5};
    s.renamed = QStringLiteral("r");
    return s;
}

TEST(Record, WriterEmitsEveryFieldInOrderWithNulls)
{
    const Json j = toJson(Sample{});
    EXPECT_EQ(dumpJson(j).toStdString(),
              R"({"id":null,"name":"n","count":7,"colour":"blue","tags":[],"weights":{},"flags":[],)"
              R"("inner":{"on":false,"width":0.0},"maybe":null,"re-named":""})");
}

TEST(Record, ReadsBackWhatItWrote)
{
    const Sample s = filled();
    // The value goes through text and not just through the Json tree, so number formatting and
    // parsing are covered too.
    const Sample back = readRecord<Sample>(parseJson(dumpJson(toJson(s))));
    EXPECT_EQ(back, s);
    EXPECT_EQ(qHash(back), qHash(s));
    EXPECT_EQ(*back.id, (qint64{1} << 60) + 3); // beyond 2^53, exact
}

TEST(Record, MissingNullAndUnknownKeysKeepDefaults)
{
    // Null for the plain text field name keeps "n"; it neither fails nor empties the field.
    const Sample s = readRecord<Sample>(parseJson(QStringLiteral(R"({"name":null,"extra":[1,2],"maybe":null})")));
    EXPECT_EQ(s, Sample{});
}

TEST(Record, AlternativeKeyIsReadWhenMainKeyIsMissing)
{
    EXPECT_EQ(readRecord<Sample>(parseJson(QStringLiteral(R"({"old_name":"o"})"))).renamed, u"o");
    // With both keys present, the main one wins.
    EXPECT_EQ(readRecord<Sample>(parseJson(QStringLiteral(R"({"re-named":"m","old_name":"o"})"))).renamed, u"m");
}

TEST(Record, IntegersFromNumbersButNotFromText)
{
    EXPECT_EQ(readRecord<Sample>(parseJson(QStringLiteral(R"({"count":30.0})"))).count, 30);
    // The fraction is cut towards zero: rounding down or to the nearest would give -31.
    EXPECT_EQ(readRecord<Sample>(parseJson(QStringLiteral(R"({"count":-30.9})"))).count, -30);
    EXPECT_THROW(readRecord<Sample>(parseJson(QStringLiteral(R"({"count":"30"})"))), TypeError);
}

TEST(Record, WrongTypesFailTheWholeRead)
{
    // Unlike null, a wrong type never falls back to the default, even deep inside a list element,
    // a map value or a nested record.
    const char* cases[] = {
        R"({"name":5})",   R"({"tags":"a"})",          R"({"tags":["a",1]})",
        R"({"inner":[]})", R"({"weights":{"x":"1"}})", R"({"inner":{"on":1}})",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_THROW(readRecord<Sample>(parseJson(QString::fromLatin1(c))), TypeError);
    }
    EXPECT_THROW(readRecord<Sample>(Json::array()), TypeError);
}

TEST(Record, UnknownEnumerationNameHasTheFixedMessage)
{
    // "red" is the enumerator's name, not its text. The number 5 gives the same InvalidArgument
    // and not the TypeError that other fields raise.
    for (const auto& [json, shown] : {std::pair{R"({"colour":"red"})", "red"}, std::pair{R"({"colour":5})", "5"}}) {
        try {
            readRecord<Sample>(parseJson(QString::fromLatin1(json)));
            FAIL() << json;
        } catch (const InvalidArgument& e) {
            EXPECT_EQ(e.message(), QStringLiteral("`%1` is not one of the supported values: red-ish, blue")
                                       .arg(QString::fromLatin1(shown)));
        }
    }
}

TEST(Record, MissingRequiredEnumerationHasTheFixedMessage)
{
    try {
        readRecord<WithRequired>(Json::object());
        FAIL();
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.message(), QStringLiteral("A value must be provided. Supported values: red-ish, blue"));
    }
}

TEST(Record, EqualityIsDeepListsOrderedMapsAndSetsNot)
{
    const Sample a = filled();

    Sample reorderedMap = a;
    // Same entries as in filled(), inserted in the opposite order.
    reorderedMap.weights = {{QStringLiteral("y"), 2}, {QStringLiteral("x"), 1}};
    reorderedMap.flags = {QStringLiteral("f2"), QStringLiteral("f1")};
    EXPECT_EQ(reorderedMap, a);
    EXPECT_EQ(qHash(reorderedMap), qHash(a));

    Sample reorderedList = a;
    reorderedList.tags = {QStringLiteral("b"), QStringLiteral("a")};
    EXPECT_NE(reorderedList, a);

    Sample changedInner = a;
    changedInner.maybe->width = 0.25;
    EXPECT_NE(changedInner, a);

    Sample nan1 = a, nan2 = a;
    // NaN differs from itself under the built-in comparison, so record equality must treat two NaN
    // values as equal.
    nan1.inner.width = nan2.inner.width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(nan1, nan2);
}

TEST(Record, CopyWithExplicitNullClearsANullableField)
{
    Sample s = filled();
    Sample copy = s;
    EXPECT_EQ(copy, s);
    copy.maybe = std::nullopt;
    EXPECT_FALSE(copy.maybe.has_value());
    EXPECT_TRUE(s.maybe.has_value());
}

TEST(Record, ASkippedMemberTakesNoPartInTheValue)
{
    const WithSkipped a{QStringLiteral("x"), 1};
    const WithSkipped b{QStringLiteral("x"), 2};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_NE(a, (WithSkipped{QStringLiteral("y"), 1}));
    EXPECT_EQ(toString(a), u"WithSkipped(name: x)");
    EXPECT_EQ(dumpJson(toJson(a)), QStringLiteral(R"({"name":"x"})"));
    // For the reader the skipped member's name is just an unknown key, so the 3 is ignored and the
    // default -1 stays.
    EXPECT_EQ(readRecord<WithSkipped>(parseJson(QStringLiteral(R"({"name":"y","cachedLength":3})"))).cachedLength, -1);
}

TEST(Record, StringForm)
{
    Sample s = filled();
    s.id.reset();
    EXPECT_EQ(toString(s),
              QStringLiteral("Sample(id: null, name: alpha, count: 7, colour: Colour.blue, tags: [a, b], "
                             "weights: {x: 1, y: 2}, flags: {f1, f2}, inner: Inner(on: false, width: 750.0), "
                             "maybe: Inner(on: true, width: 0.5), renamed: r)"));
}

} // namespace
} // namespace korvel
