/*
 * Checks how emoji are found in text, cut into spans and drawn. findEmoji gives start and length
 * pairs, buildTextSpans turns them into alternating text and emoji spans, and EmojiText lays the
 * spans out as glyph runs, with shapingText dropping the variation selector for the font alone.
 * The expectations build on each other: a sequence must be matched whole before it can reach the
 * emoji font as one glyph.
 */
#include "widgets/emoji_text.h"

#include "assets/assets.h"

#include <QRawFont>

#include <gtest/gtest.h>

namespace korvel::widgets {
namespace {

// Builds a string from code points. Those above 0xFFFF take two UTF-16 units, so a single emoji
// such as 0x1F600 has size 2, and positions and lengths in these tests count units, not
// characters.
QString u(std::initializer_list<char32_t> cps)
{
    QString s;
    for (const char32_t cp : cps) {
        s.append(QString::fromUcs4(&cp, 1));
    }
    return s;
}

TEST(EmojiMatchTest, WholeSequencesMatchAsOne)
{
    const QString japan = u({0x1F1EF, 0x1F1F5});
    const QString family = u({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}); // man, woman, girl
    const QString wave = u({0x1F44B, 0x1F3FD});                            // waving hand, medium skin tone
    const QString keycap = u({0x31, 0xFE0F, 0x20E3});
    const QString england = u({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F});
    // Lengths add up from the units: the flag is 2 + 2 = 4, the family 2 + 1 + 2 + 1 + 2 = 8,
    // England 7 * 2 = 14. In the unlisted joined sequence the joiner at index 2 belongs to no
    // match, so the second emoji starts at 3.
    const struct {
        const char* name;
        QString text;
        QList<EmojiMatch> matches;
    } cases[] = {
        {"no emoji", QStringLiteral("HK 01"), {}},
        {"a flag", japan, {{0, 4}}},
        {"a joined family", family, {{0, 8}}},
        {"a skin tone", wave, {{0, 4}}},
        {"a keycap", keycap, {{0, 3}}},
        {"a keycap without selector", u({0x23, 0x20E3}), {{0, 2}}},
        {"a bare digit is text", QStringLiteral("1"), {}},
        {"text-default emoji without selector", u({0x263A}), {{0, 1}}},
        {"text-default emoji with selector", u({0x263A, 0xFE0F}), {{0, 2}}},
        {"England", england, {{0, 14}}},
        {"a lone regional indicator", u({0x1F1EF}), {}},
        {"a pair that is no region", u({0x1F1FD, 0x1F1FD}), {}},
        {"another tag sequence: only its black flag",
         u({0x1F3F4, 0xE0075, 0xE0073, 0xE0074, 0xE0078, 0xE007F}),
         {{0, 2}}},
        {"a later sequence matches its first emoji", u({0x1F426, 0x200D, 0x1F525}), {{0, 2}, {3, 2}}},
        {"emoji amid text", QStringLiteral("a") + japan + QStringLiteral("b") + wave, {{1, 4}, {6, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findEmoji(c.text), c.matches);
    }
}

TEST(EmojiMatchTest, EveryListedSequenceMatchesWhole)
{
    // The included list is one flat run of code points in which a 0 closes each sequence. A last
    // sequence without its 0 would never be checked, because matching happens only when the 0 is
    // met.
    constexpr char32_t listed[] = {
#include "widgets/emoji_sequences.inc"
    };
    QString sequence;
    int count = 0;
    for (const char32_t cp : listed) {
        if (cp != 0) {
            sequence.append(QString::fromUcs4(&cp, 1));
            continue;
        }
        SCOPED_TRACE(sequence.toStdString());
        EXPECT_EQ(findEmoji(sequence), (QList<EmojiMatch>{{0, sequence.size()}}));
        sequence.clear();
        ++count;
    }
    // An empty or cut-off list would pass the loop without a single failure, so the number of
    // sequences is checked as well.
    EXPECT_GT(count, 3000);
}

TEST(EmojiTextTest, SpansAlternateBetweenTextAndEmoji)
{
    // Empty text gives no span at all rather than one empty span, and text that begins with an
    // emoji gets no empty text span in front of it.
    EXPECT_TRUE(buildTextSpans(QString()).isEmpty());
    EXPECT_EQ(buildTextSpans(QStringLiteral("Tokyo 01")), (QList<EmojiSpan>{{QStringLiteral("Tokyo 01"), false}}));
    const QString flag = u({0x1F1EF, 0x1F1F5});
    const QString smile = u({0x1F600});
    EXPECT_EQ(buildTextSpans(flag + QStringLiteral("JP") + smile),
              (QList<EmojiSpan>{{flag, true}, {QStringLiteral("JP"), false}, {smile, true}}));
}

TEST(EmojiTextTest, EmojiSpansTakeTheEmojiFamily)
{
    EmojiText text(u({0x1F1EF, 0x1F1F5}) + QStringLiteral(" Tokyo"));
    EXPECT_EQ(text.spans().size(), 2);
    EXPECT_FALSE(text.emojiFont().families().isEmpty());
    EXPECT_GT(text.sizeHint().width(), 0);
}

TEST(EmojiTextTest, EverySequenceDrawsAsOneColourGlyph)
{
    // A piece of a sequence left to a fallback font shows as separate pictures (a digit beside an empty key, a
    // white flag beside a rainbow), so each emoji must reach the emoji font whole and shape to one glyph.
    const struct {
        const char* name;
        QString emoji;
    } cases[] = {
        {"a flag", u({0x1F1EF, 0x1F1F5})},
        {"a subdivision flag", u({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F})},
        {"a joined family", u({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467})},
        {"a joined sequence with a selector inside",
         u({0x1F469, 0x200D, 0x2764, 0xFE0F, 0x200D, 0x1F48B, 0x200D, 0x1F468})},
        {"a flag joined with a selector", u({0x1F3F3, 0xFE0F, 0x200D, 0x1F308})},
        {"a skin tone", u({0x1F44B, 0x1F3FD})},
        {"a skin tone in a joined sequence", u({0x1F469, 0x1F3FD, 0x200D, 0x1F4BB})},
        {"two skin tones", u({0x1FAF1, 0x1F3FB, 0x200D, 0x1FAF2, 0x1F3FF})},
        {"a digit keycap", u({0x31, 0xFE0F, 0x20E3})},
        {"the number sign keycap", u({0x23, 0xFE0F, 0x20E3})},
        {"the asterisk keycap", u({0x2A, 0xFE0F, 0x20E3})},
        {"a keycap without selector", u({0x30, 0x20E3})},
        {"a text-default emoji with selector", u({0x2764, 0xFE0F})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmojiText text(c.emoji + QStringLiteral(" HK"));
        const QList<QGlyphRun> runs = text.glyphRuns();
        // Glyphs are counted by font family. A sequence that falls to another font counts 0 and
        // one that breaks apart inside the emoji font counts 2 or more; the glyphs of " HK" are
        // left out as long as they come from another family.
        int emojiGlyphs = 0;
        for (const QGlyphRun& run : runs) {
            if (run.rawFont().familyName() == assets::emojiFamily()) {
                emojiGlyphs += static_cast<int>(run.glyphIndexes().size());
            }
        }
        EXPECT_EQ(emojiGlyphs, 1) << "runs: " << runs.size();
    }
}

TEST(EmojiTextTest, OnlyTheSelectorIsLeftOutOfTheShapedEmoji)
{
    EXPECT_EQ(shapingText(u({0x31, 0xFE0F, 0x20E3})), u({0x31, 0x20E3}));
    EXPECT_EQ(shapingText(u({0x1F1EF, 0x1F1F5})), u({0x1F1EF, 0x1F1F5}));
    EXPECT_EQ(shapingText(u({0x1F468, 0x200D, 0x1F469})), u({0x1F468, 0x200D, 0x1F469})) << "joiners stay";
    // The text and its spans keep what was given.
    EmojiText text(u({0x23, 0xFE0F, 0x20E3}) + QStringLiteral("1"));
    // The bare digit at the end stays plain text, so the whole string has four units while the
    // first span keeps three, its selector included.
    EXPECT_EQ(text.text(), u({0x23, 0xFE0F, 0x20E3, 0x31}));
    EXPECT_EQ(text.spans().first().text, u({0x23, 0xFE0F, 0x20E3}));
}

} // namespace
} // namespace korvel::widgets
