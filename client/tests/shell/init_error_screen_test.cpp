/*
 * Tests the screen shown when start-up fails: the text its copy button puts on the clipboard, the
 * timed confirmation, the button's spacing and the contrast of its warning icon. The screen runs
 * on a manual clock, so the confirmation's end is checked to the millisecond. Spacing and contrast
 * are measured on drawn pixels, because widget geometry does not show where the ink lies.
 */
#include "shell/init_error_screen.h"

#include "support/contrast.h"
#include "ui/button.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvel::shell {
namespace {

TEST(InitErrorScreen, CopyDetailsCopiesTheReportAndConfirmsItForTwoSeconds)
{
    const struct {
        const char* trace;
        const char* copied;
    } cases[] = {
        {"during loading", "=== ERROR ===\nboom\n\n=== STACK TRACE ===\nduring loading"},
        {"", "=== ERROR ===\nboom\n\n=== STACK TRACE ===\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        // Declared before the screen so that it outlives it; the screen's timing runs on this
        // clock.
        ManualClock clock;
        InitErrorScreen screen(QStringLiteral("boom"), QString::fromUtf8(c.trace), nullptr, clock);
        screen.show();
        QPushButton* copy = screen.copyButton();
        QLabel* snackBar = screen.snackBar();
        ASSERT_TRUE(copy && snackBar);
        EXPECT_FALSE(snackBar->isVisible());

        copy->click();
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.copied));
        EXPECT_TRUE(snackBar->isVisible());
        EXPECT_EQ(snackBar->text(), "Error details copied to clipboard");
        EXPECT_LE(copy->geometry().bottom(), snackBar->geometry().top()) << "the button moves above the snack bar";

        clock.advance(InitErrorScreen::kCopiedMs - 1);
        EXPECT_TRUE(snackBar->isVisible());
        clock.advance(1);
        EXPECT_FALSE(snackBar->isVisible());
        // bottom() is one less than the edge, hence the extra 1: in a screen 600 high, a margin of
        // 16 puts it at 583.
        EXPECT_EQ(copy->geometry().bottom(), screen.height() - 16 - 1) << "and back down to the corner";
    }
}

TEST(InitErrorScreen, CopyDetailsKeepsTheSharedButtonsGapBetweenIconAndLabel)
{
    ManualClock clock;
    InitErrorScreen screen(QStringLiteral("boom"), QString(), nullptr, clock);
    screen.show();
    QPushButton* copy = screen.copyButton();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->height(), 56);
    // The columns holding the white ink in the band of icon and label (clear of the rounded corners): the icon's
    // run, then the label's.
    const QImage image = copy->grab().toImage();
    QList<bool> inked;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        // Looks at the 20 rows around the middle and stops at the first light pixel; one is enough
        // to mark the column as inked.
        for (int y = image.height() / 2 - 10; y < image.height() / 2 + 10 && !ink; ++y) {
            ink = QColor(image.pixel(x, y)).lightness() > 200;
        }
        inked << ink;
    }
    // Finds the first column at or after from whose ink state is want, or the column count if
    // there is none. That is why labelStart is checked against the size before the gap is
    // measured.
    const auto next = [&](int from, bool want) {
        int x = from;
        while (x < inked.size() && inked[x] != want) {
            ++x;
        }
        return x;
    };
    // With ink in columns 2, 3 and 6 only, the icon starts at 2 and ends at 4, the label starts at
    // 6, and the gap is 2.
    const int iconEnd = next(next(0, true), false);
    const int labelStart = next(iconEnd, true);
    ASSERT_LT(labelStart, inked.size()) << "the label is drawn";
    // The icon's glyph has a little air inside its 24 box, so its ink ends a bit before the box does.
    EXPECT_GE(labelStart - iconEnd, ui::buttonIconGap(24));
    EXPECT_LE(labelStart - iconEnd, ui::buttonIconGap(24) + 6);
}

TEST(InitErrorScreen, TheWarningIconStandsOutOnALightAndADarkPage)
{
    for (const QColor& page : {QColor(0xF9, 0xF9, 0xFF), QColor(0x11, 0x13, 0x18)}) {
        SCOPED_TRACE(page.name().toStdString());
        const QPalette original = QApplication::palette();
        QPalette palette = original;
        palette.setColor(QPalette::Window, page);
        QApplication::setPalette(palette);
        ManualClock clock;
        InitErrorScreen screen(QStringLiteral("boom"), QString(), nullptr, clock);
        // The test palette is needed only while the screen is built. Restoring it before the
        // assertions keeps a failed one from leaving it set for later tests.
        QApplication::setPalette(original);
        QLabel* icon = screen.warningIcon();
        ASSERT_TRUE(icon);
        EXPECT_GE(ui::color_ext::contrastRatio(korvel::testing::inkOf(icon->pixmap().toImage()), page), 3.0);
    }
}

} // namespace
} // namespace korvel::shell
