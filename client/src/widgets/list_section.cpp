/*
 * Lays out titled groups of rows in two styles and puts rows into a scrolling column.
 * generateSection returns a flat list of widgets with dividers between the rows, for the caller to
 * place, while ListSection is itself a widget that wraps each item in a RowCard. Both take their
 * title row from ListHeader, whose default padding follows the text scale at the moment it is
 * built.
 */
#include "widgets/list_section.h"

#include "models/constants.h"
#include "ui/color_ext.h"
#include "ui/theme.h"
#include "util/format.h"
#include "widgets/list_item.h"
#include "widgets/list_item_card.h"
#include "widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::widgets {
namespace {

// Separate from RowCard's own group radius of 24.
constexpr int kGroupRadius = 18;
constexpr int kCardRadius = 4;
constexpr int kCardGap = 2;
constexpr int kListBottom = 16;

// Layout margins are whole pixels, while a scaled padding can be fractional: 12.6 becomes 13.
QMargins rounded(const QMarginsF& m)
{
    return {qRound(m.left()), qRound(m.top()), qRound(m.right()), qRound(m.bottom())};
}

} // namespace

Divider::Divider(int indent, QWidget* parent) : QWidget(parent), _indent(indent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // The indent applies on both sides. With an indent of 14 a divider 20 wide would come to -8,
    // which the clamp turns into nothing drawn.
    painter.fillRect(QRect(_indent, 0, std::max(0, width() - 2 * _indent), 1), ui::Theme::of(this).outlineVariant());
}

ListHeader::ListHeader(const QString& title, const std::optional<QString>& subtitle, const QList<QWidget*>& actions,
                       std::optional<QMarginsF> padding, QWidget* parent)
    : QWidget(parent), _padding(padding.value_or(listHeaderPadding(ui::Theme::app().textScale())))
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(rounded(_padding));
    layout->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    _title = styledLabel(title, ui::TextRole::labelLarge, ui::ColorRole::onSurfaceVariant, this);
    // Weight and colour go on top of what styledLabel set, so both start from the label's current
    // font and palette.
    QFont font = _title->font();
    font.setWeight(QFont::DemiBold);
    _title->setFont(font);
    QPalette palette = _title->palette();
    palette.setColor(QPalette::WindowText, ui::color_ext::opacity80(theme.onSurfaceVariant()));
    _title->setPalette(palette);
    texts->addWidget(_title);
    if (subtitle) {
        _subtitle = styledLabel(*subtitle, ui::TextRole::bodySmall, ui::ColorRole::outline, this);
        _subtitle->setWordWrap(true);
        texts->addWidget(_subtitle);
    }
    // The texts take the spare width, which pushes the actions to the right end. The alignment is
    // set after the layout is added, because it is looked up among the row's items.
    layout->addLayout(texts, 1);
    layout->setAlignment(texts, Qt::AlignVCenter);
    if (!actions.isEmpty()) {
        _trailing = genActions(actions);
        // The list includes the gaps, which come without a parent: one action gives two entries,
        // itself and the 8 wide gap after it.
        for (QWidget* action : _trailing) {
            action->setParent(this);
            layout->addWidget(action, 0, Qt::AlignVCenter);
        }
    }
}

// Three items under a title give six widgets: header, item, divider, item, divider, item.
QList<QWidget*> generateSection(const QList<QWidget*>& items, const std::optional<QString>& title, bool isFirst)
{
    QList<QWidget*> out;
    if (items.isEmpty()) {
        return out;
    }
    if (title) {
        const double textScale = ui::Theme::app().textScale();
        QMarginsF padding = listHeaderPadding(textScale);
        if (isFirst) {
            padding.setTop(num_ext::ap(8, textScale));
        }
        out << new ListHeader(*title, std::nullopt, {}, padding);
    }
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out << new Divider;
        }
        out << items[i];
    }
    return out;
}

ListSection* generateSectionV2(const QList<QWidget*>& items, const QString& title, QWidget* parent)
{
    return new ListSection(items, title, parent);
}

ListSection::ListSection(const QList<QWidget*>& items, const QString& title, QWidget* parent) : QWidget(parent)
{
    QWidget* section = this;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!items.isEmpty()) {
        _header = new ListHeader(title, std::nullopt, {}, std::nullopt, section);
        column->addWidget(_header);
    }
    auto* group = _group = new QWidget(section);
    group->setObjectName(QStringLiteral("group"));
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kCardGap);
    for (int i = 0; i < items.size(); ++i) {
        // Each card is rounded by 4; the group's clip rounds the outer corners by 18.
        const RowShape shape{i == 0 ? kGroupRadius : kCardRadius, i == items.size() - 1 ? kGroupRadius : kCardRadius,
                             false};
        // The first card is rounded by 18 at the top and the last by 18 at the bottom, so a sole
        // card gets 18 all round. The empty callback keeps the card itself from taking taps or
        // focus.
        auto* card = new RowCard(shape, false, false, {}, group);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(items[i]);
        rows->addWidget(card);
    }
    column->addWidget(group);
}

QScrollArea* generateListView(const QList<QWidget*>& items, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    // The layout goes in before setWidget, which expects the widget to have one already.
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, kListBottom);
    column->setSpacing(0);
    for (QWidget* item : items) {
        column->addWidget(item);
    }
    // Takes the height left over when the rows do not fill the view, so they stay at the top
    // instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(body);
    // These come after setWidget, which itself turns on the body's background fill; set earlier,
    // the body would cover what lies behind the list.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    return scroll;
}

} // namespace korvel::widgets
