/*
 * Shows the connections page as one painted list. A state change in the controller runs render,
 * which hands the filtered connections to the model and picks the list or the empty page; the
 * delegate then asks the model for texts by role and paints them. Taps travel back as delegate
 * signals: a chip becomes a keyword of the scaffold, the close button closes by connection id, and
 * the rest of the row opens the detail. Painting and hit testing share the same geometry
 * functions, so a change to the row's layout has to go through those.
 */
#include "pages/home/connections_view.h"

#include "assets/assets.h"
#include "l10n/ago_texts.h"
#include "l10n/app_localizations.h"
#include "navigation/sheets.h"
#include "pages/home/connections_controller.h"
#include "pages/screen/readable_colour.h"
#include "ui/chip.h"
#include "ui/color_ext.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "util/format.h"
#include "widgets/active_poll.h"
#include "widgets/list_section.h"
#include "widgets/page_scaffold.h"
#include "widgets/settled_hover_list.h"
#include "widgets/sheet_scaffold.h"
#include "widgets/status_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QToolTip>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace korvel::home {
namespace {

constexpr int kPadding = 16;
constexpr int kChipGap = 6;
constexpr int kChipHeight = 26;

QFont chipFont(const ui::Theme& theme) { return theme.font(ui::TextRole::labelMedium); }

// The detail's chain chips: right-aligned runs that wrap onto further runs when the row is too narrow.
class ChainChips : public QWidget {
public:
    ChainChips(const QList<QString>& chains, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("connectionChains"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        for (const QString& chain : chains) {
            auto* chip = new ui::Chip(ui::ChipKind::assist, chain, this);
            // Shown only: a tap on them does nothing.
            chip->setFocusPolicy(Qt::NoFocus);
            // The chips let the mouse through to the widget beneath them, so they show no hover or
            // press of their own.
            chip->setAttribute(Qt::WA_TransparentForMouseEvents);
            _chips.append(chip);
        }
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override
    {
        int width = 0;
        for (const ui::Chip* chip : _chips) {
            width += chip->sizeHint().width() + kChipGap;
        }
        // The height is worked out for the sum that still has one gap too many, which is enough
        // for the chips to fit in one run. With no chips the width would be -6 without the lower
        // bound.
        return {std::max(0, width - kChipGap), heightForWidth(std::max(width, 1))};
    }
    // A minimum width of 0 lets the column shrink and the chips wrap, while the height asks for
    // what the present width needs, so lower runs are not cut off.
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(this->width(), 1))}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The chips are in no layout, so this is the one place that gives them a position.
        arrange(width(), true);
    }

private:
    // Fills runs from the left, then moves each run to the right edge; gives the height taken.
    int arrange(int width, bool place) const
    {
        // Starting with one empty run keeps runs.last() valid. In a width of 200, chips of 90, 80
        // and 50 give 90 + 6 + 80 = 176 for the first run; 176 + 6 + 50 = 232 is too wide, so the
        // third starts a new one. The runs then begin at x = 24 and x = 150.
        QList<QList<ui::Chip*>> runs(1);
        int used = 0;
        for (ui::Chip* chip : _chips) {
            // A chip wider than the row is cut down to the row's width and takes a run of its own.
            // The two loops below must clamp in the same way, or the right edges would no longer
            // line up.
            const int w = std::min(chip->sizeHint().width(), width);
            if (!runs.last().isEmpty() && used + kChipGap + w > width) {
                runs.append(QList<ui::Chip*>());
                used = 0;
            }
            used += (runs.last().isEmpty() ? 0 : kChipGap) + w;
            runs.last().append(chip);
        }
        int y = 0;
        for (const QList<ui::Chip*>& run : std::as_const(runs)) {
            if (run.isEmpty()) {
                continue;
            }
            int runWidth = -kChipGap;
            int runHeight = 0;
            for (const ui::Chip* chip : run) {
                runWidth += std::min(chip->sizeHint().width(), width) + kChipGap;
                runHeight = std::max(runHeight, chip->sizeHint().height());
            }
            int x = width - runWidth;
            for (ui::Chip* chip : run) {
                const int w = std::min(chip->sizeHint().width(), width);
                if (place) {
                    chip->setGeometry(x, y, w, chip->sizeHint().height());
                }
                x += w + kChipGap;
            }
            y += runHeight + kChipGap;
        }
        // Takes off the gap added after the last run; with no chips the height is 0.
        return std::max(0, y - kChipGap);
    }

    QList<ui::Chip*> _chips;
};

} // namespace

ConnectionsModel::ConnectionsModel(QObject* parent) : QAbstractListModel(parent) {}

void ConnectionsModel::setConnections(const QList<TrackerInfo>& list)
{
    // Same ids in the same order: only the figures moved, so the rows stay and repaint.
    bool sameRows = list.size() == _list.size();
    for (qsizetype i = 0; sameRows && i < list.size(); ++i) {
        sameRows = list.at(i).id == _list.at(i).id;
    }
    if (sameRows) {
        _list = list;
        // An empty list has no first or last index to report.
        if (!_list.isEmpty()) {
            emit dataChanged(index(0), index(static_cast<int>(_list.size()) - 1));
        }
        return;
    }
    // A connection added, gone or moved ends up here: the ids a, b, c followed by a, c reset the
    // model, and the view drops what it knew of the old rows.
    beginResetModel();
    _list = list;
    endResetModel();
}

int ConnectionsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, which is a row, has no children.
    return parent.isValid() ? 0 : static_cast<int>(_list.size());
}

QVariant ConnectionsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _list.size()) {
        return {};
    }
    const TrackerInfo& info = _list.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // The display role gives the masked text as well, so whatever reads a row in the standard way
    // gets no unmasked address.
    case TargetRole:
        return maskedListDesc(info);
    case AgeRole:
        // The age is measured at the moment of the call, so it moves on with each repaint even
        // when the connection itself has not changed.
        return date_ext::lastUpdateTimeDesc(info.start, QDateTime::currentDateTime(),
                                            l10n::agoTexts(*l10n::AppLocalizations::current()));
    case SourceRole:
        return connectionSourceText(info);
    case ChainsRole:
        return QStringList(info.chains);
    case IdRole:
        return info.id;
    default:
        return {};
    }
}

// Adds up the row from the top: padding, target line, 4, source line, 8, chips and 12 below. A
// font height of 24 gives 16 + 24 + 4 + 24 + 8 + 26 + 12 = 114. The offsets in paint, layChips and
// closeRect repeat these numbers and have to change with them.
int ConnectionRowDelegate::rowHeight(const QFont& font)
{
    const QFontMetrics metrics(font);
    return kPadding + metrics.height() + 4 + metrics.height() + 8 + kChipHeight + 12;
}

namespace {

// The chips from the left, as many as fit before the close button, for the chains' text widths.
template <class Advance>
QList<QRect> layChips(const QRect& row, const QStringList& chains, Advance&& advance)
{
    QList<QRect> rects;
    int x = row.left() + kPadding;
    const int y = row.bottom() - 12 - kChipHeight;
    // In a row 400 wide from x = 0 the close button starts at 355, so the limit is 347. Chips 120
    // wide end at 136 and 262; a third would end at 388 and is left out.
    const int limit = ConnectionRowDelegate::closeRect(row).left() - 8;
    for (const QString& chain : chains) {
        const int width = advance(chain) + 20;
        if (x + width > limit) {
            // Stops at the first chip that does not fit, even if a later one would. The rectangles
            // therefore match the start of chains index by index, which paint and editorEvent rely
            // on.
            break;
        }
        rects.append(QRect(x, y, width, kChipHeight));
        x += width + kChipGap;
    }
    return rects;
}

} // namespace

QList<QRect> ConnectionRowDelegate::chipRects(const QRect& row, const QStringList& chains, const QFont& font)
{
    const QFontMetrics metrics(font);
    return layChips(row, chains, [&](const QString& chain) { return metrics.horizontalAdvance(chain); });
}

// Gives the shaped text and its width from a cache keyed by name alone, which is why another font
// has to empty it. The reference points into the hash, and a later call may insert or clear, so
// use it before asking for the next name.
const ConnectionRowDelegate::ChipText& ConnectionRowDelegate::chipText(const QString& chain, const QFont& font) const
{
    // Far more names than a group has are let go all at once.
    constexpr qsizetype kKept = 512;
    if (font != _chipFont || _chipTexts.size() > kKept) {
        _chipTexts.clear();
        _chipFont = font;
    }
    auto found = _chipTexts.find(chain);
    if (found == _chipTexts.end()) {
        ChipText made;
        made.text = QStaticText(chain);
        // A name that happens to contain markup is drawn as it is written.
        made.text.setTextFormat(Qt::PlainText);
        // Laid out here for the font the painter will have; with another font set, drawStaticText
        // would have to lay the text out again.
        made.text.prepare(QTransform(), font);
        made.advance = QFontMetrics(font).horizontalAdvance(chain);
        found = _chipTexts.insert(chain, made);
    }
    return *found;
}

QRect ConnectionRowDelegate::closeRect(const QRect& row)
{
    // The button spans one pixel more than the chips above and below, so both share a centre line:
    // in a row of 114 from y = 0 it covers 74 to 101 and the chips 75 to 100.
    return QRect(row.right() - kPadding - 28, row.bottom() - 12 - 28 + 1, 28, 28);
}

// Takes all texts from the model's roles and the geometry from the same helpers that editorEvent
// uses for taps. The painter is shared between rows, so its state is saved first and restored at
// the end.
void ConnectionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ui::Theme& theme = ui::Theme::of(qobject_cast<const QWidget*>(option.widget));
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor rowBackground = theme.color(ui::ColorRole::surface);
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = theme.color(ui::ColorRole::onSurface);
        hover.setAlphaF(0.05);
        painter->fillRect(row, hover);
        // The fill above is translucent; this works out the opaque colour that results, because
        // the contrast check for the age needs the real background. A white surface under a black
        // on-surface at 0.05 comes to about 242 instead of 255.
        rowBackground = ui::color_ext::blend(rowBackground, QColor(hover.rgb()), hover.alphaF());
    }
    const QFont large = theme.font(ui::TextRole::bodyLarge);
    const QFont small = theme.font(ui::TextRole::bodySmall);
    const QFontMetrics largeMetrics(large);
    const QFontMetrics smallMetrics(small);
    const QString age = index.data(ConnectionsModel::AgeRole).toString();
    const int ageWidth = smallMetrics.horizontalAdvance(age);
    int y = row.top() + kPadding;

    painter->setFont(large);
    painter->setPen(theme.color(ui::ColorRole::onSurface));
    // The age gets its full width first and the target is shortened to what remains: a row of 400
    // with an age of 60 leaves 400 - 32 - 60 - 8 = 300.
    const QRect target(row.left() + kPadding, y, row.width() - 2 * kPadding - ageWidth - 8, largeMetrics.height());
    painter->drawText(
        target, Qt::AlignLeft | Qt::AlignVCenter,
        largeMetrics.elidedText(index.data(ConnectionsModel::TargetRole).toString(), Qt::ElideRight, target.width()));
    painter->setFont(small);
    // The faded on-surface as it shows on the row, kept readable when the pointer shades the row.
    const QColor dim = ui::color_ext::blend(rowBackground, theme.color(ui::ColorRole::onSurface), 0.6);
    painter->setPen(screen::readableOn(dim, rowBackground));
    // The box has the height of the larger font, so the small age text is centred on the same line
    // as the target.
    painter->drawText(QRect(row.right() - kPadding - ageWidth, y, ageWidth, largeMetrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, age);
    y += largeMetrics.height() + 4;

    painter->setFont(theme.font(ui::TextRole::bodyMedium));
    painter->setPen(theme.color(ui::ColorRole::onSurfaceVariant));
    // The line is drawn in a smaller font but keeps the height of bodyLarge, because rowHeight
    // counts two lines of that font.
    const QRect source(row.left() + kPadding, y, row.width() - 2 * kPadding, largeMetrics.height());
    painter->drawText(
        source, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(painter->font())
            .elidedText(index.data(ConnectionsModel::SourceRole).toString(), Qt::ElideRight, source.width()));

    const QFont chips = chipFont(theme);
    // Has to be the font the static texts were prepared with, and the one editorEvent measures the
    // chips with.
    painter->setFont(chips);
    const QStringList chains = index.data(ConnectionsModel::ChainsRole).toStringList();
    // The same rectangles as chipRects gives, from the texts shaped once.
    const QList<QRect> rects =
        layChips(row, chains, [&](const QString& chain) { return chipText(chain, chips).advance; });
    const int textHeight = QFontMetrics(chips).height();
    for (int i = 0; i < rects.size(); ++i) {
        const QRect& chip = rects.at(i);
        painter->setPen(QPen(theme.color(ui::ColorRole::outlineVariant), 1));
        painter->setBrush(Qt::NoBrush);
        // Moved in by half a pixel so that the line, one pixel wide, falls on whole pixels instead
        // of blurring over two.
        painter->drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter->setPen(theme.color(ui::ColorRole::onSurfaceVariant));
        const ChipText& text = chipText(chains.at(i), chips);
        // A static text is placed by its top left corner, not its baseline, hence half of the
        // space left over. Across, that is 10 on each side, since a chip is 20 wider than its
        // text.
        painter->drawStaticText(
            QPointF(chip.left() + (chip.width() - text.advance) / 2.0, chip.top() + (chip.height() - textHeight) / 2.0),
            text.text);
    }
    const QRect close = closeRect(row);
    // The 28 pixel square less 4 on each side leaves 20, the size asked of the icon, so it is
    // drawn unscaled; the area that takes the tap stays the full 28.
    painter->drawPixmap(close.adjusted(4, 4, -4, -4),
                        assets::iconPixmap(QStringLiteral("block"), theme.color(ui::ColorRole::onSurfaceVariant), 20,
                                           painter->device()->devicePixelRatioF()));
    // The thin divider under the row.
    painter->setPen(QPen(theme.color(ui::ColorRole::outlineVariant), 1));
    painter->drawLine(row.left() + kPadding, row.bottom(), row.right() - kPadding, row.bottom());
    painter->restore();
}

QSize ConnectionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    const ui::Theme& theme = ui::Theme::of(qobject_cast<const QWidget*>(option.widget));
    return QSize(option.rect.width(), rowHeight(theme.font(ui::TextRole::bodyLarge)));
}

// Acts on the release of the left button only. The close button is tried first, then the chips,
// and whatever is left counts as the row, so a new target inside the row must be tested before
// rowTapped.
bool ConnectionRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index)
{
    Q_UNUSED(model);
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const QPoint at = mouse->position().toPoint();
    if (closeRect(option.rect).contains(at)) {
        emit closeTapped(index.row());
        return true;
    }
    const ui::Theme& theme = ui::Theme::of(qobject_cast<const QWidget*>(option.widget));
    const QStringList chains = index.data(ConnectionsModel::ChainsRole).toStringList();
    // Measured afresh with the row's current rectangle and the font used in paint, so a tap meets
    // the chips where they were drawn.
    const QList<QRect> rects = chipRects(option.rect, chains, chipFont(theme));
    for (int i = 0; i < rects.size(); ++i) {
        if (rects.at(i).contains(at)) {
            emit chainTapped(chains.at(i));
            return true;
        }
    }
    emit rowTapped(index.row());
    return true;
}

bool ConnectionRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (closeRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), l10n::AppLocalizations::current()->closeConnection(), view);
        return true;
    }
    // The model gives no tooltip text for its rows, so the rest of the row shows none.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QListView* connectionsList(ConnectionsModel* model, QWidget* parent)
{
    auto* list = new widgets::SettledHoverListView(parent);
    list->setObjectName(QStringLiteral("connectionsList"));
    list->setModel(model);
    // The view may measure one row and use its height for all of them; this holds because
    // rowHeight depends only on the theme's font.
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A view does not take ownership of its delegate, so the list is made its parent.
    list->setItemDelegate(new ConnectionRowDelegate(list));
    return list;
}

ConnectionsView::ConnectionsView(core::CoreController& core, Clock& clock, QWidget* parent)
    : QWidget(parent), _controller(new ConnectionsController(core, this)), _model(new ConnectionsModel(this))
{
    setObjectName(QStringLiteral("connectionsView"));
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    _body = new QStackedWidget;
    _list = connectionsList(_model, _body);
    // The cast holds because connectionsList has just installed this very type.
    auto* delegate = static_cast<ConnectionRowDelegate*>(_list->itemDelegate());
    _empty = new widgets::NullStatus(texts.nullTip(texts.connections()),
                                     new widgets::IllustrationView(widgets::EmptyIllustration::connection), _body);
    _body->addWidget(_empty);
    _body->addWidget(_list);

    auto* closeAll = widgets::appBarIconButton(QStringLiteral("cleaning_services"),
                                               ui::Theme::of(this).color(ui::ColorRole::onSurface),
                                               QStringLiteral("closeAllConnections"));
    closeAll->setToolTip(texts.closeAllConnections());
    connect(closeAll, &QAbstractButton::clicked, this, [this] { detached(_controller->closeAll(), this); });

    widgets::CommonScaffoldProps props;
    props.title = texts.connections();
    props.body = _body;
    props.actions = {closeAll};
    AppBarSearchState search;
    search.autoAddSearch = true;
    search.onSearch = [this](const QString& query) { _controller->setQuery(query); };
    props.searchState = search;
    props.onKeywordsUpdate = [this](const QStringList& keywords) { _controller->setKeywords(keywords); };
    _scaffold = new widgets::CommonScaffold(std::move(props), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);

    // The chip goes to the scaffold and not straight to the controller, whose keywords are set
    // through onKeywordsUpdate above.
    connect(delegate, &ConnectionRowDelegate::chainTapped, this,
            [this](const QString& chain) { _scaffold->addKeyword(chain); });
    connect(delegate, &ConnectionRowDelegate::closeTapped, this,
            [this](int row) { detached(_controller->closeConnection(_model->at(row).id), this); });
    connect(delegate, &ConnectionRowDelegate::rowTapped, this, &ConnectionsView::showDetail);
    connect(_controller, &ConnectionsController::stateChanged, this, &ConnectionsView::render);

    const QPointer<ConnectionsController> controller(_controller);
    _polling = new widgets::ActivePollingMixin(
        this,
        [controller](std::function<bool()> stillCurrent) -> QCoro::Task<> {
            if (controller) {
                // The captured pointer belongs to the lambda and not to the coroutine, so it is
                // read only before the wait; code added after the await should not use it.
                co_await controller->poll(std::move(stillCurrent));
            }
        },
        QStringLiteral("ConnectionsView"), clock);
    // Needed for the first picture: if the first poll finds no connections the state does not
    // change, no signal comes, and the empty page has to be showing already.
    render();
}

bool ConnectionsView::showsEmpty() const { return _body->currentWidget() == _empty; }

// Works on the filtered list, so the empty page also appears when there are connections but none
// passes the search and the keywords.
void ConnectionsView::render()
{
    const QList<TrackerInfo> shown = _controller->shown();
    _model->setConnections(shown);
    _body->setCurrentWidget(shown.isEmpty() ? _empty : static_cast<QWidget*>(_list));
}

void ConnectionsView::showDetail(int row)
{
    if (row < 0 || row >= _model->rowCount()) {
        return;
    }
    // A copy, because the model's list is replaced by later polls. The open detail therefore keeps
    // the figures of the moment it was opened.
    const TrackerInfo info = _model->at(row);
    auto builder = [info](QWidget* parent, navigation::SheetType type) -> QWidget* {
        const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
        return new widgets::AdaptiveSheetScaffold(type, buildConnectionDetail(info), texts.details(texts.connection()),
                                                  {}, parent);
    };
    detached(navigation::showExtend(this, builder), this);
}

ConnectionDetail* buildConnectionDetail(const TrackerInfo& info, QWidget* parent)
{
    return new ConnectionDetail(info, parent);
}

ConnectionDetail::ConnectionDetail(const TrackerInfo& info, QWidget* parent) : QWidget(parent)
{
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    QWidget* detail = this;
    detail->setObjectName(QStringLiteral("connectionDetail"));
    // A column of readable width, centred: across a wide window a label and its value stood too far apart to read
    // as one row.
    auto* centring = new QHBoxLayout(detail);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(detail);
    column->setObjectName(QStringLiteral("connectionDetailRows"));
    column->setMaximumWidth(kConnectionDetailWidth);
    // The column grows up to its maximum, and only then do the two stretches share the rest: a
    // page 1000 wide gives it 600 with 200 on each side.
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(16, 8, 16, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    int row = 0;
    // Puts the divider on a grid row of its own and leaves row at the label's line, so the caller
    // must add the value there and move row on. The labels thus land on rows 0, 2, 4 and so on.
    auto addLabel = [&](const QString& label) {
        if (row > 0) {
            // Hairlines between the rows tie each label to its value.
            grid->addWidget(new widgets::Divider(0, column), row++, 0, 1, 2);
        }
        auto* name = new QLabel(label, column);
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
    };
    for (const auto& [label, value] : connectionDetailRows(info, texts)) {
        addLabel(label);
        auto* text = new QLabel(column);
        // Values such as rules and process names come from outside; with automatic detection, one
        // that looks like markup would be rendered as such.
        text->setTextFormat(Qt::PlainText);
        text->setText(value);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignRight);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        grid->addWidget(text, row++, 1, Qt::AlignRight | Qt::AlignTop);
    }
    addLabel(texts.proxyChains());
    // The whole column's width, so the chips can wrap within it.
    _chains = new ChainChips(info.chains, column);
    // Added without an alignment, unlike the values: an aligned widget is kept to its size hint,
    // while this one fills the cell and lines its chips up at the right by itself.
    grid->addWidget(_chains, row++, 1);
    // By now row is the unused line below the chips; it takes the spare height, so the rows stay
    // together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
}

} // namespace korvel::home
