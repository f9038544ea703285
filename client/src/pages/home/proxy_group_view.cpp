/*
 * Shows a group as a wrapping list whose cards a delegate paints from the model's roles, keeping
 * card bodies, names and chip figures laid out between paints. Chip colours pass through the
 * motion object, which reports the rows to repaint. A mouse release comes in through the delegate,
 * which tells chip from card and emits a signal that the view turns into a coroutine. Painting,
 * hit testing and partial repaints each derive the card from its cell by taking off the gap, so
 * these must change together.
 */
#include "pages/home/proxy_group_view.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/home/delay_chip_motion.h"
#include "pages/home/delay_test.h"
#include "pages/home/proxies_tab_controller.h"
#include "pages/home/proxy_card.h"
#include "pages/home/proxy_group_model.h"
#include "pages/home/proxy_name_text.h"
#include "providers/actions/actions.h"
#include "providers/core_derived_state.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "ui/color_ext.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QHash>
#include <QStaticText>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace korvel::home {
namespace {

// The gap lies inside each grid cell, at its right and bottom, so a card is its cell less 10 both
// ways.
constexpr int kGap = 10;
constexpr int kChipHeight = 22;
constexpr int kChipWidth = 64;
constexpr double kHoverLayer = 0.08;

// The scroll positions of the group pages, by storage key, for the life of the process.
QHash<QString, int>& scrollStore()
{
    static QHash<QString, int> store;
    return store;
}

} // namespace

ProxyCardDelegate::ProxyCardDelegate(GroupType groupType, QObject* parent)
    : QStyledItemDelegate(parent), _groupType(groupType)
{
}

QRect ProxyCardDelegate::chipRect(const QRect& card)
{
    // QRect's right and bottom are the last pixels inside, so a 150 by 76 card at the origin has
    // 149 and 75 there and its chip starts at 75, 45.
    return QRect(card.right() - 10 - kChipWidth, card.bottom() - 8 - kChipHeight, kChipWidth, kChipHeight);
}

void ProxyCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ui::Theme& theme = ui::Theme::of(qobject_cast<const QWidget*>(option.widget));
    const QRect card = option.rect.adjusted(0, 0, -kGap, -kGap);
    const bool selected = index.data(ProxyGroupModel::SelectedRole).toBool();
    const bool fixed = index.data(ProxyGroupModel::FixedRole).toBool();
    const QVariant delay = index.data(ProxyGroupModel::DelayRole);

    // The view goes on to paint other items with the same painter, so the pens, brushes and hints
    // set here are undone by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Stays invalid when the pointer is elsewhere; cardBody takes a valid colour as the sign to
    // add the veil.
    QColor hover;
    if (option.state & QStyle::State_MouseOver) {
        hover = theme.color(ui::ColorRole::onSurface);
        hover.setAlphaF(kHoverLayer);
    }
    const QColor cardFill =
        theme.color(selected ? ui::ColorRole::secondaryContainer : ui::ColorRole::surfaceContainerLow);
    // The delay's ink is chosen on the card under the pointer's layer, so that it reads with and without it.
    const QColor hoveredFill = ui::color_ext::blend(cardFill, theme.color(ui::ColorRole::onSurface), kHoverLayer);
    painter->drawPixmap(card.topLeft(),
                        cardBody(selected, card.size(), painter->device()->devicePixelRatioF(), cardFill, hover,
                                 theme.color(selected ? ui::ColorRole::primary : ui::ColorRole::outlineVariant)));

    // The name: body medium, bold, two lines at most; emoji in the emoji font as whole sequences.
    QFont font = theme.font(ui::TextRole::bodyMedium);
    font.setWeight(QFont::DemiBold);
    painter->setPen(theme.color(ui::ColorRole::onSurface));
    // Leaves 34 pixels on the right for the corner mark and 32 at the bottom, the chip's height
    // plus 10, so that a long name runs into neither.
    const QRect nameRect = card.adjusted(12, 10, -34, -(kChipHeight + 10));
    nameText(index.row(), index.data(ProxyGroupModel::NameRole).toString(), font).draw(*painter, nameRect, 2);

    // The corner mark.
    const QRect corner(card.right() - 28, card.top() + 8, 20, 20);
    // In a computed group a member that is selected but not fixed gets no mark, only the selected
    // body; the mark there is kept for the user's own choice.
    if (!isComputedSelected(_groupType) && selected) {
        painter->drawPixmap(corner,
                            assets::iconPixmap(QStringLiteral("check_circle"), theme.color(ui::ColorRole::primary), 20,
                                               painter->device()->devicePixelRatioF()));
    } else if (isComputedSelected(_groupType) && fixed) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.color(ui::ColorRole::secondaryContainer));
        painter->drawEllipse(corner);
        painter->drawPixmap(corner.adjusted(3, 3, -3, -3),
                            assets::iconPixmap(QStringLiteral("check"),
                                               theme.color(ui::ColorRole::onSecondaryContainer), 14,
                                               painter->device()->devicePixelRatioF()));
    }

    // The delay chip.
    const std::optional<qint64> value =
        delay.isValid() ? std::optional<qint64>(delay.toLongLong()) : std::optional<qint64>();
    // An invalid role value has become an empty optional, which keeps a member without a delay
    // apart from a stored 0, the sign of a running test.
    const DelayChipLook look = delayChipLook(value, *l10n::AppLocalizations::current());
    const QRect chip = chipRect(option.rect.adjusted(0, 0, -kGap, -kGap));
    const QColor primary = theme.color(ui::ColorRole::primary);
    const QColor target = delayChipInk(look, hoveredFill, primary);
    // Each painted chip reports its target colour and is drawn in the colour that comes back;
    // without a motion object it takes the target at once.
    const QColor color =
        _motion ? _motion->observe(index.row(), target, look.kind == DelayChipLook::Kind::testing) : target;
    switch (look.kind) {
    case DelayChipLook::Kind::untested:
        painter->drawPixmap(
            QRect(chip.right() - 20, chip.top() + 1, 20, 20),
            assets::iconPixmap(QStringLiteral("bolt"), color, 20, painter->device()->devicePixelRatioF()));
        break;
    case DelayChipLook::Kind::testing: {
        const auto [startDeg, spanDeg] = ui::indeterminateArc(_motion ? _motion->phase() : 0.0);
        painter->setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        painter->setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so 90 degrees is passed as 1440.
        painter->drawArc(QRectF(chip.right() - 18, chip.top() + 3, 16, 16), static_cast<int>(startDeg * 16),
                         static_cast<int>(spanDeg * 16));
        break;
    }
    // The failed, fast and slow kinds share this pill and differ only in text and colour.
    default: {
        QFont small = theme.font(ui::TextRole::labelSmall);
        small.setBold(true);
        const QStaticText& text = chipText(look.text, small);
        // The text width is rounded up and padded by 14, so 37.2 gives a pill of 52. The pill
        // grows leftwards from the chip's right edge, whatever the width of chipRect.
        const int width = static_cast<int>(std::ceil(text.size().width())) + 14;
        const QRect pill(chip.right() - width, chip.top(), width, chip.height());
        QColor fill = color;
        // Scales the ink's own alpha, so that a partly transparent ink gets an equally weakened
        // fill and outline.
        fill.setAlphaF(color.alphaF() * kDelayChipTint);
        QColor line = color;
        line.setAlphaF(color.alphaF() * 0.28f);
        painter->setBrush(fill);
        painter->setPen(QPen(line, 1));
        // The half pixel inset centres the one pixel pen on whole pixels, which keeps the straight
        // edges sharp and inside the pill.
        painter->drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        painter->setFont(small);
        painter->setPen(color);
        painter->drawStaticText(QPointF(pill.left() + (pill.width() - text.size().width()) / 2,
                                        pill.top() + (pill.height() - text.size().height()) / 2),
                                text);
        break;
    }
    }
    painter->restore();
}

const QPixmap& ProxyCardDelegate::cardBody(bool selected, const QSize& size, qreal ratio, const QColor& fill,
                                           const QColor& hover, const QColor& outline) const
{
    // One slot per look: 0 is plain, 1 hovered, 2 selected, 3 both. A slot holds only its latest
    // size and colours, so a theme or size change redraws it on the next paint. The returned
    // reference shows the new drawing once that slot is remade.
    CardBody& body = _bodies[(selected ? 2 : 0) + (hover.isValid() ? 1 : 0)];
    if (!body.pixmap.isNull() && body.size == size && body.ratio == ratio && body.fill == fill && body.hover == hover
        && body.outline == outline) {
        return body.pixmap;
    }
    // The pixmap is made in device pixels, so a 150 by 76 card at ratio 2 takes 300 by 152; with
    // the ratio set on it, the drawing below still works in card coordinates.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(shape, fill);
    if (hover.isValid()) {
        p.fillPath(shape, hover);
    }
    p.setPen(QPen(outline, 1));
    p.drawPath(shape);
    // Painting has to end before the pixmap is moved into the slot, as an active painter still
    // refers to it.
    p.end();
    body = CardBody{size, ratio, fill, hover, outline, std::move(pixmap)};
    return body.pixmap;
}

const ProxyNameText& ProxyCardDelegate::nameText(int row, const QString& name, const QFont& font) const
{
    constexpr qsizetype kKept = 600;
    // A layout is good for one font only. The bound is tested before the lookup, so the entry
    // returned below is never the one dropped by the same call; the reference holds until the next
    // call.
    if (font != _namesFont || _names.size() > kKept) {
        _names.clear();
        _namesFont = font;
    }
    auto it = _names.find(row);
    // The key is the row, so the text is compared as well and a row with another name is laid out
    // afresh.
    if (it == _names.end() || it->text() != name) {
        it = _names.insert(row, ProxyNameText(name, font));
    }
    return *it;
}

const QStaticText& ProxyCardDelegate::chipText(const QString& text, const QFont& font) const
{
    // A few hundred distinct figures at most; the bound only guards against a long session's drift.
    constexpr qsizetype kKept = 1000;
    if (font != _chipFont || _chipTexts.size() > kKept) {
        _chipTexts.clear();
        _chipFont = font;
    }
    auto it = _chipTexts.find(text);
    if (it == _chipTexts.end()) {
        QStaticText laid(text);
        // Keeps Qt from inspecting the text for markup.
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        // Lays the text out for this font now, so that its size is right when the pill is
        // measured, before anything is drawn. The painter must have the same font set when
        // drawing, or Qt lays the text out again.
        laid.prepare(QTransform(), font);
        it = _chipTexts.insert(text, laid);
    }
    return *it;
}

QSize ProxyCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    return _cell;
}

bool ProxyCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    Q_UNUSED(model);
    // Only the release of the left button acts; for other events false tells the view that nothing
    // was handled here.
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const QRect card = option.rect.adjusted(0, 0, -kGap, -kGap);
    // A release in the gap belongs to no card and is left unhandled.
    if (!card.contains(mouse->position().toPoint())) {
        return false;
    }
    // The chip lies within the card, so it is tested first. Its whole 64 by 22 area counts, even
    // where the drawn bolt, arc or pill is narrower.
    if (chipRect(card).contains(mouse->position().toPoint())) {
        emit chipTapped(index.row());
    } else {
        emit cardTapped(index.row());
    }
    return true;
}

ProxyGroupView::ProxyGroupView(state::Container& container, actions::Actions* actions, const Group& group, Mode mode,
                               int columns, ProxyCardType cardType, QWidget* parent)
    : widgets::SettledHoverListView(parent),
      _container(container),
      _actions(actions),
      _model(new ProxyGroupModel(container, group, mode, this)),
      _motion(new DelayChipMotion(this)),
      _columns(std::max(1, columns)),
      _cardType(cardType)
{
    setObjectName(QStringLiteral("proxyGroupView:") + group.name);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    // The selected look comes from the model's role, so Qt's own item selection is switched off
    // and cannot disagree with it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The right margin of 4 and the gap of 10 inside the last cell make up the 14 on the left.
    setViewportMargins(14, 8, 4, 6);
    // An opaque viewport lets a scroll move the pixels already painted and paint only the band that comes in.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    setModel(_model);

    auto* delegate = new ProxyCardDelegate(group.type, this);
    _delegate = delegate;
    delegate->setMotion(_motion);
    setItemDelegate(delegate);
    connect(_motion, &DelayChipMotion::rowsMoved, this, &ProxyGroupView::repaintChips);
    // The slots run long after the constructor returns, so they hold a copy of the group and not
    // the caller's reference.
    const Group shown = group;
    connect(delegate, &ProxyCardDelegate::cardTapped, this, [this, shown](int row) {
        if (_actions) {
            detached(changeProxy(*_actions, shown.name, shown.type, _model->member(row).name), this);
        }
    });
    connect(delegate, &ProxyCardDelegate::chipTapped, this, [this, shown](int row) {
        if (_actions) {
            detached(proxyDelayTest(*_actions, _model->member(row), shown.testUrl), this);
        }
    });

    // The position is restored once the grid has its size, and remembered on every scroll.
    const QString key = storageKey();
    // The key is captured once, so this page goes on writing under the profile it was built for
    // even if the current profile changes.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this, key](int value) {
        scrollStore()[key] = value;
        forgetHiddenChips();
    });
    // A value set now would be clamped to the range of a list not yet laid out; the zero timer
    // waits for the next turn of the event loop and is dropped if the view goes first.
    QTimer::singleShot(0, this, [this, key] {
        if (scrollStore().contains(key)) {
            verticalScrollBar()->setValue(scrollStore().value(key));
        }
    });
}

ProxyGroupView::~ProxyGroupView() = default;

double ProxyGroupView::rowHeight() const
{
    return getSheetItemHeight(_cardType, ui::Theme::of(this).lineHeight(ui::TextRole::bodyMedium));
}

void ProxyGroupView::setColumns(int columns)
{
    // At least one column, since updateGrid divides by this.
    _columns = std::max(1, columns);
    updateGrid();
}

void ProxyGroupView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    updateGrid();
    // Comes last, because which rows are in sight depends on the new cell size.
    forgetHiddenChips();
}

void ProxyGroupView::repaintChips(const QList<int>& rows)
{
    // Only the chip's band of each card: the rest of the card stays as painted.
    for (const int row : rows) {
        const QRect card = visualRect(_model->index(row)).adjusted(0, 0, -kGap, -kGap);
        const QRect chip = ProxyCardDelegate::chipRect(card);
        // Spans the card's whole width because a pill is as wide as its text and may reach past
        // chipRect. The extra pixel above and below takes in smoothed edges.
        viewport()->update(QRect(card.left(), chip.top() - 1, card.width(), chip.height() + 2));
    }
}

void ProxyGroupView::forgetHiddenChips()
{
    const QRect shown = viewport()->rect();
    // A row counts as shown as soon as any part of its cell, gap included, touches the viewport.
    _motion->forgetRowsUnless([&](int row) { return visualRect(_model->index(row)).intersects(shown); });
}

void ProxyGroupView::updateGrid()
{
    // The width the list lays its rows out in: it keeps room for a scroll bar that shows only as needed even while
    // none shows, so cells of a whole viewport's share would never fit side by side.
    int width = maximumViewportSize().width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded) {
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    }
    // Less one: a row wraps once its cells reach the last pixel.
    const int cell = std::max(40, (width - 1) / _columns);
    // With a width of 699 and 3 columns a cell is 232 wide, since three of 233 would reach the
    // last pixel. The floor of 40 keeps a cell usable while the view is still tiny, at the price
    // of fewer cells in a row.
    const QSize size(cell, static_cast<int>(rowHeight()) + kGap);
    // The delegate is made late in the constructor, hence the test. It gets the same size as the
    // grid, so that its size hint agrees with the layout.
    if (_delegate) {
        _delegate->setCellSize(size);
    }
    setGridSize(size);
}

void ProxyGroupView::scrollToSelected()
{
    jumpIfReady();
    const QPointer self(this);
    // A page just built may have no scroll range yet, in which case the call above did nothing;
    // this one comes a turn of the event loop later.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->jumpIfReady();
        }
    });
}

void ProxyGroupView::jumpIfReady()
{
    QScrollBar* bar = verticalScrollBar();
    // Without a range, either all cards fit or the list is not laid out yet, and there is nowhere
    // to scroll.
    if (bar->maximum() <= 0) {
        return;
    }
    // The 8 taken off is the lead that the offset function adds; the top margin lies outside the
    // scrolled content, so row 0 must come out as 0. Row 2 at a height of 76 gives 172, held to
    // the bar's maximum for rows near the end.
    const double offset =
        getScrollToSelectedOffset(_model->selectedName(), _model->members(), _columns, rowHeight()) - 8;
    bar->setValue(std::min(static_cast<int>(offset), bar->maximum()));
}

QString ProxyGroupView::storageKey() const
{
    const std::optional<qint64> profileId = _container.read(providers::currentProfileIdProvider);
    // The group's name alone would not do as a key, since two profiles can each have a group of
    // that name.
    return proxyPageStorageKey(profileId, _model->group().name);
}

} // namespace korvel::home
