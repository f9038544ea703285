// Cards, chips and texts: plain and filled cards at rest, selected, hovered, with an error and disabled; the
// header, the selection mark, the text card, chips, a cut label and emoji texts with flags, joined sequences,
// skin tones and keycaps; TooltipText with its tooltip shown.

#include "gallery.h"

#include "assets/assets.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/emoji_text.h"
#include "widgets/tooltip_text.h"

#include <QApplication>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korvel::gallery {
namespace {

// Builds two gallery pages from live widgets: a scrolling sheet of cards, chips and texts, and a
// page that shows one text at three widths. A page function assembles its widget tree and returns
// the root, and the macro below it ties that function to an id and a title. The sheet is complete
// once built, its states set through options and attributes. The tooltip page has a second step,
// run after the page is shown, because a tooltip needs real screen positions. The small helper
// here spells emoji as code points, keeping joiners and variation selectors visible in the source.
QString u(std::initializer_list<char32_t> cps)
{
    QString s;
    for (const char32_t cp : cps) {
        // The length of 1 matters: cp is a lone value with no terminator behind it. Code points
        // above 0xFFFF become two UTF-16 units, so 0x1F1EF adds two QChars where 0x200D adds one.
        s.append(QString::fromUcs4(&cp, 1));
    }
    return s;
}

QWidget* cardsPage(PageContext& ctx)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    // With five columns the ten states below fill two rows, plain above filled, so the same state
    // lines up in both. With two columns that pairing is lost, as Filled (n = 5) lands in row 2,
    // column 1.
    const int columns = ctx.isMobile() ? 2 : 5;
    int n = 0;
    // Captures n by reference, so the order of the calls is the layout. With five columns, n = 7
    // (Filled hovered) goes to row 7 / 5 = 1, column 7 % 5 = 2.
    const auto add = [&](QWidget* w) {
        grid->addWidget(w, n / columns, n % columns);
        ++n;
    };
    const struct {
        const char* label;
        widgets::CommonCardType type;
        bool selected, error, hovered, enabled;
    } states[] = {
        {"Plain", widgets::CommonCardType::plain, false, false, false, true},
        {"Plain selected", widgets::CommonCardType::plain, true, false, false, true},
        {"Plain hovered", widgets::CommonCardType::plain, false, false, true, true},
        {"Plain error", widgets::CommonCardType::plain, false, true, false, true},
        {"Plain disabled", widgets::CommonCardType::plain, false, false, false, false},
        {"Filled", widgets::CommonCardType::filled, false, false, false, true},
        {"Filled selected", widgets::CommonCardType::filled, true, false, false, true},
        {"Filled hovered", widgets::CommonCardType::filled, false, false, true, true},
        {"Filled error", widgets::CommonCardType::filled, false, true, false, true},
        {"Filled disabled", widgets::CommonCardType::filled, false, false, false, false},
    };
    for (const auto& s : states) {
        auto* body = new QLabel(QStringLiteral("12 ms"));
        body->setContentsMargins(16, 8, 16, 16);
        widgets::CommonCardOptions options;
        options.type = s.type;
        options.selected = s.selected;
        options.error = s.error;
        options.info = widgets::Info{QString::fromLatin1(s.label), QStringLiteral("network_check")};
        // A card is disabled by having no click handler, not through setEnabled. The lambda is
        // wrapped in std::function because a bare lambda and nullptr have no common type for the
        // conditional.
        auto* card = new widgets::CommonCard(body, options, s.enabled ? std::function<void()>([] {}) : nullptr);
        if (s.hovered) {
            // Qt normally sets this attribute when the pointer enters. Setting it by hand makes
            // underMouse() true with no pointer there, until a real enter or leave event changes
            // it.
            card->setAttribute(Qt::WA_UnderMouse, true);
        }
        card->setMinimumHeight(96);
        add(card);
    }
    add(new widgets::SettingTextCard(QStringLiteral("Follow the system"), false, [] {}));
    add(new widgets::SettingTextCard(QStringLiteral("Dark"), true, [] {}));
    // The selection mark over a picture-only card, as the colour scheme boxes carry it.
    for (const bool selected : {false, true}) {
        auto* swatch = new QWidget;
        // A plain QWidget paints no background of its own inside a parent; with this flag Qt fills
        // it from the palette's Window role, which is why the colour is set on that role.
        swatch->setAutoFillBackground(true);
        QPalette fill = swatch->palette();
        fill.setColor(QPalette::Window, selected ? ctx.theme().primary() : ctx.theme().tertiary());
        swatch->setPalette(fill);
        swatch->setFixedHeight(40);
        widgets::CommonCardOptions options;
        options.selected = selected;
        options.padding = QMargins(8, 8, 8, 8);
        // Both cards are given a selection mark; they differ in options.selected and in the swatch
        // colour.
        add(new widgets::CommonCard(
            swatch, options, [] {}, new widgets::SelectIcon));
    }
    // The cards had no parent while the grid stood alone. Adding it to the column, which is
    // already installed on content, makes them children of content.
    column->addLayout(grid);

    auto* header =
        new widgets::InfoHeader(widgets::Info{QStringLiteral("Header with an action"), QStringLiteral("tune")},
                                {new QLabel(QStringLiteral("Action"))});
    column->addWidget(header);

    auto* chips = new QHBoxLayout;
    chips->addWidget(widgets::commonChip(
        QStringLiteral("TCP"), [] {}, widgets::ChipType::action));
    chips->addWidget(widgets::commonChip(
        QStringLiteral("example.com"), [] {}, widgets::ChipType::delete_,
        assets::icon(QStringLiteral("language"), ctx.theme().onSurfaceVariant())));
    // The stretch takes the spare width, so the chips stay together at the left.
    chips->addStretch(1);
    column->addLayout(chips);

    auto* cut = new widgets::TooltipText(QStringLiteral("A node name far too long to fit into this narrow box"));
    cut->setMaximumWidth(180);
    column->addWidget(cut);

    // Regional indicator pairs form flags, 0x200D joins several emoji into one picture, 0x1F3FB to
    // 0x1F3FF set skin tones, and 0x20E3 draws a keycap. 0xFE0F asks for the emoji form; 0x263A
    // goes without it to show the text form, and the last keycap omits it too.
    const QString samples[] = {
        u({0x1F1EF, 0x1F1F5}) + QStringLiteral(" Tokyo 01  ") + u({0x1F1FA, 0x1F1F8}) + QStringLiteral(" Los Angeles  ")
            + u({0x1F1ED, 0x1F1F0}) + QStringLiteral(" Hong Kong"),
        u({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}) + QStringLiteral(" family  ")
            + u({0x1F469, 0x1F3FD, 0x200D, 0x1F4BB}) + QStringLiteral(" technologist  ") + u({0x1F44B, 0x1F3FF})
            + QStringLiteral(" wave"),
        u({0x31, 0xFE0F, 0x20E3}) + u({0x23, 0xFE0F, 0x20E3}) + QStringLiteral(" keycaps  ")
            + u({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F}) + QStringLiteral(" England  ")
            + u({0x263A}) + QStringLiteral(" text default"),
        u({0x1F3F3, 0xFE0F, 0x200D, 0x1F308}) + QStringLiteral(" rainbow  ")
            + u({0x1F469, 0x200D, 0x2764, 0xFE0F, 0x200D, 0x1F48B, 0x200D, 0x1F468}) + QStringLiteral(" kiss  ")
            + u({0x1FAF1, 0x1F3FB, 0x200D, 0x1FAF2, 0x1F3FF}) + QStringLiteral(" handshake  ") + u({0x2764, 0xFE0F})
            + QStringLiteral(" heart  ") + u({0x2A, 0xFE0F, 0x20E3}) + u({0x39, 0x20E3}),
    };
    for (const QString& sample : samples) {
        column->addWidget(new widgets::EmojiText(sample));
    }
    // Ellipsis mode on two samples joined: where the page is too narrow, the cut has to fall in a
    // text full of multi-code-point pictures.
    column->addWidget(new widgets::EmojiText(samples[0] + QStringLiteral(" ") + samples[1], std::nullopt, 1,
                                             widgets::TextOverflow::ellipsis));
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

KORVEL_GALLERY_PAGE("widgets-cards", "Widgets: cards, chips and texts", cardsPage);

// TooltipText in three widths: room to spare, exactly its width, one pixel short. The last one's tooltip is
// asked for as the pointer would; the picture shows the toolkit's own tooltip window, copied over the page at
// the place it opened (the gallery photographs the page's window alone).
QWidget* tooltipPage(PageContext& ctx)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 96, 16, 16);
    column->setSpacing(24);
    const QString text = QStringLiteral("Hong Kong 03 | IPLC | x1.5 traffic");
    // Filled in caption order; the widths below are given by index, so reordering the captions
    // would put them over the wrong labels.
    QList<widgets::TooltipText*> labels;
    for (const char* caption :
         {"Room to spare: no tooltip", "Exactly as wide: no tooltip", "One pixel short: cut, with its tooltip"}) {
        auto* note = new QLabel(QString::fromLatin1(caption));
        note->setFont(ctx.theme().font(ui::TextRole::labelMedium));
        column->addWidget(note);
        // Checked before the label is appended, so a size of 2 means the third caption has just
        // been placed.
        if (labels.size() == 2) {
            // The tip opens above its text: room for it under the caption, as a page leaves above a row.
            column->addSpacing(32);
        }
        auto* label = new widgets::TooltipText(text);
        label->setFont(ctx.theme().font(ui::TextRole::titleSmall));
        column->addWidget(label, 0, Qt::AlignLeft);
        labels << label;
    }
    column->addStretch(1);
    // Measured after setFont, since the width depends on the font. Rounded up because widgets have
    // whole pixel widths: a text of 213.4 gives 214, and the labels become 274, 214 and 213 wide.
    // Rounding down would cut the second one as well.
    const int exact = static_cast<int>(std::ceil(labels[0]->measuredWidth()));
    labels[0]->setFixedWidth(exact + 60);
    labels[1]->setFixedWidth(exact);
    labels[2]->setFixedWidth(exact - 1);
    widgets::TooltipText* cut = labels[2];
    ctx.afterShow([page, cut] {
        // The event carries the same point twice, in the label's coordinates and the screen's. It
        // can live on the stack because sendEvent delivers it before returning, so the search
        // below comes after the label has handled it.
        QHelpEvent ask(QEvent::ToolTip, QPoint(8, cut->height() / 2), cut->mapToGlobal(QPoint(8, cut->height() / 2)));
        QCoreApplication::sendEvent(cut, &ask);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // QTipLabel is private to Qt, so it is matched by class name instead of a cast. The
            // visibility test passes over a tip window that is hidden.
            if (top->inherits("QTipLabel") && top->isVisible()) {
                auto* copy = new QLabel(page);
                copy->setPixmap(top->grab());
                // grab() returns a plain rectangle; the mask gives the copy the outline of the tip
                // window.
                copy->setMask(top->mask());
                copy->setGeometry(QRect(page->mapFromGlobal(top->pos()), top->size()));
                // A child created after its parent is shown stays hidden until it is shown itself.
                copy->show();
                copy->raise();
            }
        }
    });
    return page;
}

KORVEL_GALLERY_PAGE("widgets-tooltip-text", "Widgets: TooltipText fitting, exactly fitting and cut with its tooltip",
                    tooltipPage);

} // namespace
} // namespace korvel::gallery
