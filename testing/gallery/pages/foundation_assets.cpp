// The compiled-in pictures, icons and fonts.

#include "gallery.h"

#include "assets/assets.h"
#include "widgets/emoji_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

// Builds one scrolling column that shows images from the application's Qt resources, tinted icons
// in three styles and the text fonts. assetsPage works from top to bottom: heading opens a
// section, and picture turns a pixmap into a label whose tooltip names it. emptyState paints its
// round pictures first, with colours taken from the context's theme. Widgets are created without a
// parent and get one through the layouts they are added to, and the returned scroll area ends up
// owning the whole content.
QLabel* picture(const QPixmap& pixmap, const QString& tip)
{
    auto* label = new QLabel;
    label->setPixmap(pixmap);
    label->setToolTip(tip);
    return label;
}

// A section's heading: well clear of the section above, close to its own.
QLabel* heading(const PageContext& ctx, const QString& text, bool first = false)
{
    auto* label = new QLabel(text);
    label->setFont(ctx.theme().font(ui::TextRole::titleSmall));
    label->setContentsMargins(0, first ? 0 : 20, 0, 4);
    return label;
}

// An empty-state picture as the screens show it: on a container-coloured disc, in the on-container colour.
QPixmap emptyState(const PageContext& ctx, const QString& name)
{
    QPixmap pixmap(88, 88);
    // A new QPixmap starts with undefined pixels; without this fill the corners outside the disc
    // would show them.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ctx.theme().secondaryContainer());
    p.drawEllipse(pixmap.rect());
    // The 60-pixel picture is centred on the 88-pixel disc: (88 - 60) / 2 = 14 on each axis. A
    // change to either size has to change this offset too.
    p.drawPixmap(14, 14,
                 assets::tintedSvg(QStringLiteral(":/assets/images/empty/%1.svg").arg(name),
                                   ctx.theme().onSecondaryContainer(), QSize(60, 60)));
    return pixmap;
}

QWidget* assetsPage(PageContext& ctx)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    layout->addWidget(heading(ctx, QStringLiteral("Application and tray icons"), true));
    auto* icons = new QHBoxLayout;
    icons->addWidget(
        picture(QIcon(QStringLiteral(":/assets/images/icon.png")).pixmap(64, 64), QStringLiteral("icon.png")));
    for (const char* name : {"icon", "icon_blue", "icon_green", "icon_red"}) {
        icons->addWidget(
            picture(QIcon(QStringLiteral(":/assets/images/%1.ico").arg(QLatin1String(name))).pixmap(32, 32),
                    QLatin1String(name)));
    }
    icons->addStretch();
    // The labels in the row have no parent until now; nesting the row in the column's layout hands
    // them to content.
    layout->addLayout(icons);

    layout->addWidget(heading(ctx, QStringLiteral("Empty states")));
    auto* empties = new QGridLayout;
    const QStringList names = {QStringLiteral("log"),    QStringLiteral("proxy"), QStringLiteral("data"),
                               QStringLiteral("script"), QStringLiteral("rule"),  QStringLiteral("connection")};
    // The index fills the grid row by row. With 3 columns, "rule" (index 4) lands in row 1, column
    // 1; with 6 columns it stays in row 0, column 4.
    const int columns = ctx.isMobile() ? 3 : 6;
    for (int i = 0; i < names.size(); ++i) {
        empties->addWidget(picture(emptyState(ctx, names[i]), names[i]), i / columns, i % columns);
    }
    empties->setSpacing(16);
    layout->addLayout(empties);
    // Keeps the grid at its natural width; without the alignment it would spread its cells across
    // the whole page.
    layout->setAlignment(empties, Qt::AlignLeft);

    layout->addWidget(heading(ctx, QStringLiteral("Material icons: filled, outlined, round")));
    const QStringList iconNames = {QStringLiteral("home"),    QStringLiteral("settings"),
                                   QStringLiteral("refresh"), QStringLiteral("broken_image"),
                                   QStringLiteral("vpn_key"), QStringLiteral("language"),
                                   QStringLiteral("shield"),  QStringLiteral("bolt")};
    // One row per style, with the same names in the same order, so that an icon can be compared
    // with its variants straight down the column.
    for (assets::IconStyle style : {assets::IconStyle::filled, assets::IconStyle::outlined, assets::IconStyle::round}) {
        auto* row = new QHBoxLayout;
        for (const QString& name : iconNames) {
            row->addWidget(picture(assets::iconPixmap(name, ctx.theme().primary(), 24, 1.0, style), name));
        }
        row->addStretch();
        layout->addLayout(row);
    }

    layout->addWidget(heading(ctx, QStringLiteral("Fonts")));
    auto* mono = new QLabel(QStringLiteral("JetBrains Mono: mixed-port: 7890  # 0O1lI {}[]"));
    QFont monoFont(assets::monoFamily());
    monoFont.setPixelSize(14);
    mono->setFont(monoFont);
    // The samples wrap at a phone's width rather than push the page sideways.
    mono->setWordWrap(true);
    layout->addWidget(mono);
    // As the screens set a node's name: each emoji in the emoji font, the rest (the digits too) in the text's own.
    auto* emoji =
        new widgets::EmojiText(QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3 \xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 "
                                                 "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA "
                                                 "\xF0\x9F\x87\xAD\xF0\x9F\x87\xB0 \xF0\x9F\x98\x80 "
                                                 "\xF0\x9F\x9A\x80 Hong Kong 01"));
    layout->addWidget(emoji);

    layout->addWidget(heading(ctx, QStringLiteral("Sign-in background")));
    // Only the width is given, and the height follows from the picture's own proportions.
    layout->addWidget(picture(QPixmap(QStringLiteral(":/assets/images/bgm.jpg"))
                                  .scaledToWidth(ctx.isMobile() ? 240 : 480, Qt::SmoothTransformation),
                              QStringLiteral("bgm.jpg")));
    layout->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width. As the horizontal bar is off, a child whose minimum
    // width is larger would be cut off with no way to scroll to it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

KORVEL_GALLERY_PAGE("foundation-assets", "Pictures, icons and fonts", assetsPage);

} // namespace
} // namespace korvel::gallery
