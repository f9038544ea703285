// The texts of the buttons and tabs that today's screens show fit their controls in every catalogue: the longest
// text of each control, measured with the application's fonts, against the room the control has.

#include "l10n/messages_all.h"
#include "ui/button.h"
#include "ui/material_style.h"
#include "ui/theme.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QSet>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace korvel::l10n {
namespace {

// Every catalogue compiled into the program.
QStringList catalogues()
{
    QStringList names;
    for (const QString& file : QDir(QStringLiteral(":/l10n/intl")).entryList({"messages_*.json"}, QDir::Files)) {
        names << file.mid(9, file.size() - 14);
    }
    return names;
}

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3)
           || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60);
}

// The advance of text in font. A machine without CJK fonts draws Hangul and Han as boxes, so there such a letter
// counts one em, the advance of the CJK fonts Windows falls back to.
double textWidth(const QFont& font, const QString& text)
{
    static const bool cjkFonts = !QFontDatabase::families(QFontDatabase::Korean).isEmpty()
                                 && !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
    const QFontMetricsF metrics(font);
    // The ink must fit: the outer side bearings of the first and last letter are blank.
    const auto ink = [&metrics](const QString& part) {
        if (part.isEmpty()) {
            return 0.0;
        }
        return metrics.horizontalAdvance(part) - std::max(0.0, metrics.leftBearing(part.front()))
               - std::max(0.0, metrics.rightBearing(part.back()));
    };
    if (cjkFonts) {
        return ink(text);
    }
    QString rest;
    int wide = 0;
    for (const char32_t c : text.toUcs4()) {
        if (isWide(c)) {
            ++wide;
        } else {
            rest += QString::fromUcs4(&c, 1);
        }
    }
    const double em = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    return ink(rest) + wide * em;
}

QFont withWeight(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

// The application's style, which pads the controls.
void installStyle()
{
    static const bool installed = [] {
        ui::MaterialStyle::install();
        return true;
    }();
    Q_UNUSED(installed)
}

// The width a text button takes: the style's padding around the text's advance.
double buttonWidth(ui::ButtonKind kind, const QString& text)
{
    installStyle();
    ui::Button button(kind, text);
    const double padding = button.sizeHint().width() - QFontMetricsF(button.font()).horizontalAdvance(text);
    return padding + textWidth(button.font(), text);
}

// The room a navigation rail destination of the given width leaves its label: the style draws the label inside
// the tool button's frame.
double railLabelRoom(int width)
{
    installStyle();
    QToolButton button;
    button.setAutoRaise(true);
    QStyleOptionToolButton option;
    option.initFrom(&button);
    return width - 2 * button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
}

// One control: the keys whose texts it shows, and whether each must fit the room alone (tabs, one label each) or
// all together (a row of buttons side by side, with the fixed extras of the row).
struct Control {
    const char* what;
    QStringList keys;
    bool sideBySide;
    double extras; // the gaps between the buttons of a row
    std::function<double(const QString&)> width;
    double room;
};

// The geometry of the controls, as the widgets library lays them out (widgets/tab_bar.cpp, navigation/dialog_route.h,
// widgets/dialog.cpp, widgets/list_editor.cpp, shell/navigation_rail.cpp); measured here without linking the
// screens.
constexpr int kWindowWidth = 750;    // the window's size when none is remembered
constexpr int kMinWindowWidth = 380; // the narrowest the window gets
constexpr int kRailDestination = 80;
constexpr int kRailWidth = 96;
constexpr int kTabBarSide = 28;
constexpr int kTabLabelInset = 4;
constexpr int kDialogMaxWidth = 560;
constexpr int kDialogEdgeGap = 20;
constexpr int kDialogPadding = 24;

QList<Control> controls()
{
    const ui::Theme& theme = ui::Theme::app();
    // The desktop navigation rail: 80 px wide destinations whose label uses the application font, bold on the
    // chosen one.
    const QFont rail = withWeight(theme.font(ui::TextRole::bodyMedium), QFont::Bold);
    // The mobile tab bar appears only in narrow windows; the narrowest window is its worst case.
    QFont tab = theme.font(ui::TextRole::labelSmall);
    tab.setPixelSize(11);
    tab.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    tab.setWeight(QFont::DemiBold);
    const double dialogRoom = std::min(kDialogMaxWidth, kWindowWidth - 2 * kDialogEdgeGap) - 2 * kDialogPadding;
    // An editor page beside the rail (96 px): its app bar keeps at least half its width for the back button and
    // the title, the other half holds the icon button, the text button and their gaps.
    const double editorActionsRoom = (kWindowWidth - kRailWidth) / 2.0;
    const auto textButton = [](const QString& t) { return buttonWidth(ui::ButtonKind::text, t); };
    return {
        {"navigation rail destination",
         {"dashboard", "logs", "plans", "more", "profile"},
         false,
         0,
         [rail](const QString& t) { return textWidth(rail, t); },
         railLabelRoom(kRailDestination)},
        {"mobile tab",
         {"dashboard", "plans", "more", "profile"},
         false,
         0,
         [tab](const QString& t) { return textWidth(tab, t); },
         (kMinWindowWidth - 2.0 * kTabBarSide) / 4 - kTabLabelInset},
        // reset, a 4 px gap and submit, 8 px apart
        {"input dialog actions", {"reset", "submit"}, true, 4 + 2 * 8, textButton, dialogRoom},
        {"confirm dialog action", {"confirm"}, true, 0, textButton, dialogRoom},
        // one at a time, after the delete or reset icon button (40 px), a 2 px gap and before the 8 px end gap
        {"editor app bar action",
         {"selectAll", "add"},
         false,
         0,
         [](const QString& t) {
             return 40 + 2 + 8
                    + std::max(buttonWidth(ui::ButtonKind::filled, t), buttonWidth(ui::ButtonKind::tonal, t));
         },
         editorActionsRoom},
    };
}

TEST(TextFitTest, ButtonAndTabTextsFitTheirControlsInEveryLanguage)
{
    const QStringList names = catalogues();
    ASSERT_TRUE(names.contains("en"));
    // Labels that the rail's 80 px destination cannot hold in its 14 px bold label, with no shorter word that
    // reads right: the rail shrinks such a label, down to 11 px, and there it must fit.
    const QSet<QString> railTooNarrow{"ja/profile", "vi/dashboard"};
    QFont smallestRail = withWeight(ui::Theme::app().font(ui::TextRole::bodyMedium), QFont::Bold);
    smallestRail.setPixelSize(11);
    for (const Control& control : controls()) {
        SCOPED_TRACE(control.what);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const MessageLookup* catalogue = findExact(name);
            ASSERT_NE(catalogue, nullptr);
            double widest = 0;
            double row = control.extras;
            QString longest;
            for (const QString& key : control.keys) {
                if (QLatin1String(control.what) == QLatin1String("navigation rail destination")
                    && railTooNarrow.contains(name + u'/' + key)) {
                    const QString text = catalogue->message(key, {}).value_or(QString());
                    EXPECT_LE(textWidth(smallestRail, text), control.room) << text.toStdString();
                    continue;
                }
                const QString text = catalogue->message(key, {}).value_or(QString());
                ASSERT_FALSE(text.isEmpty()) << key.toStdString();
                const double width = control.width(text);
                row += width;
                if (width > widest) {
                    widest = width;
                    longest = text;
                }
            }
            if (control.sideBySide) {
                EXPECT_LE(row, control.room) << "the row with " << longest.toStdString();
            } else {
                EXPECT_LE(widest, control.room) << longest.toStdString();
            }
        }
    }
}

} // namespace
} // namespace korvel::l10n
