/*
 * Shows the controller's filtered lines in a list and turns taps and button presses into changes
 * of its state. Each stateChanged runs render, which passes the lines to the model, picks the list
 * or the empty page and updates the follow button. The model works out which rows came or went and
 * masks a text when it is first asked for; the delegate measures, paints and hit-tests rows from
 * the model's roles. Row height, text area and chip position share the same paddings, so sizeHint,
 * paint and levelChipRect have to change together.
 */
#include "pages/home/logs_view.h"

#include "app/global_state.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/home/logs_controller.h"
#include "pages/screen/readable_colour.h"
#include "providers/actions/actions.h"
#include "ui/button.h"
#include "ui/color_ext.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "util/masking.h"
#include "widgets/dialog.h"
#include "widgets/effects.h"
#include "widgets/page_scaffold.h"
#include "widgets/settled_hover_list.h"
#include "widgets/status_view.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvel::home {
namespace {

constexpr int kPadding = 16;
constexpr int kChipHeight = 24;
constexpr int kLongPressMs = 600;

// Lines break between words, and inside a word only when it is longer than the line (addresses, paths).
QTextOption wrapOption()
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays text out in lines of width; gives the height it takes.
qreal layOut(QTextLayout& layout, int width)
{
    layout.setTextOption(wrapOption());
    layout.beginLayout();
    qreal height = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width decides how much text the line takes, so it is set before the height is read;
        // each line then starts where the one above ended.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// Lowers the HSL lightness and stops at black. The warning orange (255, 171, 64) has a lightness
// of about 0.63 and comes out at about 0.53 for an amount of 0.1.
QColor darkened(QColor color, double amount)
{
    return QColor::fromHslF(color.hslHueF(), color.hslSaturationF(), std::max(0.0, color.lightnessF() - amount));
}

// The empty page's star and document: the picture in the block's own ink, since the primary colour hardly shows
// on the primary container (the seed's tone in both themes).
class LogsIllustration : public QWidget {
public:
    explicit LogsIllustration(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(sizeHint()); }
    // The size and inset of the other empty states' pictures.
    QSize sizeHint() const override { return {widgets::IllustrationView::kSide, widgets::IllustrationView::kSide}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Looked up on each paint, so a changed theme shows at the next repaint.
        const ui::Theme& theme = ui::Theme::of(this);
        const widgets::IllustrationLook look = widgets::illustrationLook(widgets::EmptyIllustration::log);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const screen::ToneBlock block = screen::primaryBlock(theme);
        painter.fillPath(widgets::starPath(QRectF(rect()), look.star), block.fill);
        const int inset = widgets::IllustrationView::kPictureInset;
        const QRect picture = rect().adjusted(inset, inset, -inset, -inset);
        painter.drawPixmap(picture, assets::tintedSvg(look.picture, block.ink, picture.size(), devicePixelRatioF()));
    }
};

} // namespace

std::optional<QColor> logLevelColor(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return QColor::fromRgba(0xFFBDBDBD);
    case LogLevel::info:
        return std::nullopt;
    case LogLevel::warning:
        return darkened(QColor::fromRgba(0xFFFFAB40), 0.1);
    case LogLevel::error:
        return QColor::fromRgba(0xFFFF5252);
    case LogLevel::silent:
        return QColor::fromRgba(0xFF616161);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a level is added.
    return std::nullopt;
}

// The result is readable only on the background given, so the caller passes the shade really
// painted, hover layer included. With none returned, the caller picks the default text colour.
std::optional<QColor> logLevelTextColor(LogLevel level, const QColor& background)
{
    const std::optional<QColor> color = home::logLevelColor(level);
    if (!color) {
        return std::nullopt;
    }
    // A little past the ratio: the pointer's layer, painted, rounds a step darker than its blend here.
    return screen::readableOn(*color, background, screen::kTextContrast + 0.1);
}

LogsModel::LogsModel(QObject* parent) : QAbstractListModel(parent) {}

// Tries the cheapest change first: nothing, an insert at the end, a removal at the front with an
// optional insert, then a full reset. _masked has to keep one entry per line through each of them,
// because maskedText indexes it by row.
bool LogsModel::setLogs(const QList<Log>& logs)
{
    if (logs == _logs) {
        return false;
    }
    // The size test comes first because std::equal reads as many lines from logs as _logs holds.
    // An empty model passes too, so its first lines arrive as an insert, not a reset.
    const bool appended = logs.size() > _logs.size() && std::equal(_logs.begin(), _logs.end(), logs.begin());
    if (appended) {
        beginInsertRows({}, static_cast<int>(_logs.size()), static_cast<int>(logs.size()) - 1);
        _logs = logs;
        // The added entries are empty and get masked on first use; those already there stay.
        _masked.resize(_logs.size());
        endInsertRows();
        return true;
    }
    // With A, B, C, D held and C, D, E coming in, two lines were dropped: rows 0 to 1 are removed,
    // then E is inserted as row 2.
    if (const std::optional<qsizetype> dropped = droppedFront(logs)) {
        beginRemoveRows({}, 0, static_cast<int>(*dropped) - 1);
        _logs.remove(0, *dropped);
        _masked.remove(0, *dropped);
        endRemoveRows();
        if (logs.size() > _logs.size()) {
            beginInsertRows({}, static_cast<int>(_logs.size()), static_cast<int>(logs.size()) - 1);
            _logs = logs;
            _masked.resize(_logs.size());
            endInsertRows();
        } else {
            // Nothing follows the kept lines, so both lists are equal here and no row signal is
            // due.
            _logs = logs;
        }
        return true;
    }
    // Rows that match neither pattern, such as after many changes of filter, or an emptied list;
    // every masked text is dropped with them.
    beginResetModel();
    _logs = logs;
    _masked = QList<std::optional<QString>>(_logs.size());
    endResetModel();
    return true;
}

std::optional<qsizetype> LogsModel::droppedFront(const QList<Log>& logs) const
{
    if (_logs.isEmpty() || logs.isEmpty()) {
        return std::nullopt;
    }
    // Candidates are the positions of the new first line; a few are checked in full (equal lines repeat).
    int checked = 0;
    // k is the number of lines dropped. It starts at 1, as 0 would mean a plain append, and stays
    // below the size, so at least one old line must remain. The cap of 16 full comparisons bounds
    // the work when many lines are equal; past it the caller resets.
    for (qsizetype k = 1; k < _logs.size() && checked < 16; ++k) {
        const qsizetype kept = _logs.size() - k;
        // Compares only the two ends of the overlap, which is cheap. The size test has to stand
        // first: it keeps kept - 1 within logs, and the full comparison below relies on it as
        // well.
        if (kept > logs.size() || !(_logs.at(k) == logs.first()) || !(_logs.last() == logs.at(kept - 1))) {
            continue;
        }
        ++checked;
        if (std::equal(_logs.begin() + k, _logs.end(), logs.begin())) {
            return k;
        }
    }
    return std::nullopt;
}

// The row must be in range; data checks it before calling. The reference points into _masked and
// holds only until the lines change.
const QString& LogsModel::maskedText(int row) const
{
    std::optional<QString>& text = _masked[row];
    if (!text) {
        text = utils::filterSensitiveDomains(_logs.at(row).payload);
    }
    return *text;
}

int LogsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(_logs.size());
}

QVariant LogsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _logs.size()) {
        return {};
    }
    const Log& log = _logs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return maskedText(index.row());
    case LevelRole:
        // The level travels as its name; paint turns it back into the enum, and a tap on the chip
        // passes it on as a keyword.
        return enumName(log.logLevel);
    case TimeRole:
        return log.dateTime;
    default:
        return {};
    }
}

// Used by both paint and editorEvent, so the area that takes the tap is the chip as drawn,
// provided both pass the same font. For a row at top 0 and 82 high, bottom() is 81 and the chip
// starts at 47 and ends at 70.
QRect LogRowDelegate::levelChipRect(const QRect& row, const QString& level, const QFont& font)
{
    const int width = QFontMetrics(font).horizontalAdvance(level) + 20;
    return QRect(row.left() + kPadding, row.bottom() - 10 - kChipHeight, width, kChipHeight);
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* widget = qobject_cast<const QWidget*>(option.widget);
    const ui::Theme& theme = ui::Theme::of(widget);
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor rowBackground = theme.color(ui::ColorRole::surface);
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = theme.color(ui::ColorRole::onSurface);
        hover.setAlphaF(0.05);
        painter->fillRect(row, hover);
        // The level's colour is kept readable on the row as the pointer shades it.
        rowBackground = ui::color_ext::blend(rowBackground, QColor(hover.rgb()), hover.alphaF());
    }
    // An unknown name counts as info, which has no colour of its own and so falls back to
    // onSurface below.
    const LogLevel level = enumFromName<LogLevel>(index.data(LogsModel::LevelRole).toString()).value_or(LogLevel::info);
    const QFont large = theme.font(ui::TextRole::bodyLarge);
    painter->setFont(large);
    painter->setPen(logLevelTextColor(level, rowBackground).value_or(theme.color(ui::ColorRole::onSurface)));
    // Takes away what sizeHint added around the text: a row 82 high leaves 82 - 62 = 20 for the
    // lines.
    const QRect text(row.left() + kPadding, row.top() + 12, row.width() - 2 * kPadding,
                     row.height() - 12 - 16 - kChipHeight - 10);
    laidOut(index.data(LogsModel::TextRole).toString(), large, text.width(), painter->device())
        .draw(painter, text.topLeft(), {}, text);

    const QFont label = theme.font(ui::TextRole::labelMedium);
    const QString levelName = index.data(LogsModel::LevelRole).toString();
    const QRect chip = levelChipRect(row, levelName, label);
    painter->setFont(label);
    painter->setPen(QPen(theme.color(ui::ColorRole::outlineVariant), 1));
    painter->setBrush(Qt::NoBrush);
    // The half pixel puts the one-pixel pen on pixel centres and keeps the outline inside the
    // chip.
    painter->drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->setPen(theme.color(ui::ColorRole::onSurfaceVariant));
    painter->drawText(chip, Qt::AlignCenter, levelName);

    QColor timeColor = theme.color(ui::ColorRole::onSurface);
    timeColor.setAlphaF(0.8);
    painter->setPen(timeColor);
    painter->setFont(theme.font(ui::TextRole::bodySmall));
    painter->drawText(QRect(chip.right() + 8, chip.top(), row.right() - kPadding - chip.right() - 8, chip.height()),
                      Qt::AlignRight | Qt::AlignVCenter, index.data(LogsModel::TimeRole).toString());
    painter->setPen(QPen(theme.color(ui::ColorRole::outlineVariant), 1));
    painter->drawLine(row.left() + kPadding, row.bottom(), row.right() - kPadding, row.bottom());
    // The view paints its other rows with the same painter, so pen, font and brush go back to what
    // they were.
    painter->restore();
}

const QTextLayout& LogRowDelegate::laidOut(const QString& text, const QFont& font, int width,
                                           QPaintDevice* device) const
{
    // A few screens' worth of rows; more are let go all at once.
    constexpr qsizetype kKept = 128;
    // The key is the text alone, so equal lines share one layout, and a new width or font has to
    // empty the whole table. The check runs before the lookup; the layout returned therefore stays
    // until a later call clears the table, and paint uses it at once.
    if (width != _layoutsWidth || font != _layoutsFont || _layouts.size() > kKept) {
        _layouts.clear();
        _layoutsWidth = width;
        _layoutsFont = font;
    }
    std::shared_ptr<QTextLayout>& layout = _layouts[text];
    if (!layout) {
        layout = std::make_shared<QTextLayout>(text, font, device);
        // Else the shaped glyphs go at the end of the layout, and each draw shapes the text again.
        layout->setCacheEnabled(true);
        layOut(*layout, width);
    }
    return *layout;
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* widget = qobject_cast<const QWidget*>(option.widget);
    const ui::Theme& theme = ui::Theme::of(widget);
    // Measures 20 pixels narrower than the widget less its paddings, so a row that loses a little
    // width, to a scroll bar for example, still has room for its lines. A widget 400 wide measures
    // at 400 - 32 - 20 = 348, while a row of the full 400 paints its text at 368. The floor of 100
    // covers a widget not yet given a real size.
    const int width = std::max(100, (widget ? widget->width() : option.rect.width()) - 2 * kPadding - 20);
    const QFont font = theme.font(ui::TextRole::bodyLarge);
    // The limit grows with the model: with 500 rows the table is emptied once it holds more than
    // 2000 texts.
    if (width != _heightsWidth || font != _heightsFont
        || _heights.size() > 2 * static_cast<qsizetype>(index.model()->rowCount()) + 1000) {
        _heights.clear();
        _heightsWidth = width;
        _heightsFont = font;
    }
    const QString text = index.data(LogsModel::TextRole).toString();
    auto found = _heights.constFind(text);
    if (found == _heights.constEnd()) {
        QTextLayout layout(text, font);
        // Rounded up, since a height cut to whole pixels could clip the last line.
        found = _heights.insert(text, static_cast<int>(std::ceil(layOut(layout, width))));
    }
    // From the top: 12 above the text, the text, 16 between, the chip, 10 below. A text 20 high
    // gives a row of 82.
    return QSize(width, 12 + *found + 16 + kChipHeight + 10);
}

bool LogRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    Q_UNUSED(model);
    // Acts on the left button's release; other events return false and stay with the view's own
    // handling. A release on the chip counts as a tap on the level, anywhere else in the row as a
    // tap on the line.
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const ui::Theme& theme = ui::Theme::of(qobject_cast<const QWidget*>(option.widget));
    const QString level = index.data(LogsModel::LevelRole).toString();
    if (levelChipRect(option.rect, level, theme.font(ui::TextRole::labelMedium))
            .contains(mouse->position().toPoint())) {
        emit levelTapped(level);
    } else {
        emit rowTapped(index.row());
    }
    return true;
}

LogsView::LogsView(state::Container& container, actions::Actions* actions, Clock& clock, QWidget* parent)
    : QWidget(parent), _actions(actions), _model(new LogsModel(this))
{
    setObjectName(QStringLiteral("logsView"));
    const QPointer self(this);
    // A zero timer runs the function on a later pass of the event loop. With the view as its
    // context, the timer drops the call if the view is gone by then.
    LogsController::AfterFrame afterFrame = [self](std::function<void()> fn) {
        if (self) {
            QTimer::singleShot(0, self, std::move(fn));
        }
    };
    _controller = new LogsController(container, clock, std::move(afterFrame), this);
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();

    _body = new QStackedWidget;
    _list = new widgets::SettledHoverListView(_body);
    _list->setObjectName(QStringLiteral("logsList"));
    _list->setModel(_model);
    _list->setMouseTracking(true);
    _list->setWordWrap(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setResizeMode(QListView::Adjust);
    // The list does not take ownership of a delegate set on it, so the parent is what frees it.
    auto* delegate = new LogRowDelegate(_list);
    _list->setItemDelegate(delegate);
    _empty = new widgets::NullStatus(texts.nullTip(texts.logs()), new LogsIllustration, _body);
    _body->addWidget(_empty);
    _body->addWidget(_list);
    _follow = new widgets::ScrollToEndBox(_list, [this] { _controller->setAutoScrollToEnd(false); });
    _follow->setParent(this);

    // The button is made anew for each follow state, and the switcher turns the new one in.
    _fabBox = new widgets::FadeRotationScaleBox;
    _fabBox->setObjectName(QStringLiteral("logsFollowBox"));

    widgets::CommonScaffoldProps props;
    props.title = texts.logs();
    props.body = _body;
    props.floatingActionButton = _fabBox;
    AppBarSearchState search;
    search.autoAddSearch = true;
    search.onSearch = [this](const QString& query) { _controller->setQuery(query); };
    props.searchState = search;
    props.onKeywordsUpdate = [this](const QStringList& keywords) { _controller->setKeywords(keywords); };
    _scaffold = new widgets::CommonScaffold(std::move(props), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);

    connect(delegate, &LogRowDelegate::levelTapped, this,
            [this](const QString& level) { _scaffold->addKeyword(level); });
    connect(delegate, &LogRowDelegate::rowTapped, this, &LogsView::showDetail);
    connect(_controller, &LogsController::stateChanged, this, &LogsView::render);
    // The controller filled its first state without a signal, so the first render is called by
    // hand, after the widgets it touches exist.
    render();
}

bool LogsView::showsEmpty() const { return _body->currentWidget() == _empty; }

// Safe to repeat for any state change, as it compares before it rebuilds. The model gets its rows
// before the follow box hears of them, and following is set last, when the list already holds the
// new lines.
void LogsView::render()
{
    const QList<Log> shown = _controller->shown();
    const bool changed = _model->setLogs(shown);
    _body->setCurrentWidget(shown.isEmpty() ? _empty : static_cast<QWidget*>(_list));
    const bool follow = _controller->state().autoScrollToEnd;
    // Before the first render _fabFollows is empty and differs from both true and false, so a
    // button is made whatever the state.
    if (follow != _fabFollows) {
        const bool first = !_fabFollows;
        _fabFollows = follow;
        _fabBox->setChild(makeFollowButton(follow));
        if (first) {
            // The button the page opens with is there at once; only a change turns in.
            for (auto* controller : _fabBox->findChildren<ui::AnimationController*>()) {
                controller->setValue(1);
            }
        }
    } else if (QAbstractButton* fab = followButton()) {
        fab->setIcon(followIcon(follow)); // in the theme's colour of now
    }
    if (changed) {
        _follow->itemsChanged();
    }
    _follow->setFollow(follow);
}

// Null while the box holds no button, which is why render tests it.
QAbstractButton* LogsView::followButton() const { return qobject_cast<QAbstractButton*>(_fabBox->child()); }

QIcon LogsView::followIcon(bool follow) const
{
    return assets::icon(follow ? QStringLiteral("block") : QStringLiteral("vertical_align_top"),
                        ui::Theme::of(this).color(ui::ColorRole::onPrimaryContainer));
}

// Builds on pressed and released instead of clicked, because the time between them decides.
// Released after 200 ms, the timer is stopped and following toggles; held for 700 ms, the export
// starts at 600 and the release does nothing.
QAbstractButton* LogsView::makeFollowButton(bool follow)
{
    auto* fab = new ui::Button(ui::ButtonKind::fab);
    fab->setObjectName(QStringLiteral("logsFollow"));
    fab->setToolTip(l10n::AppLocalizations::current()->exportLogs());
    fab->setIcon(followIcon(follow));

    // A press toggles following; a long press exports.
    auto* longPress = new QTimer(fab);
    longPress->setSingleShot(true);
    longPress->setInterval(kLongPressMs);
    // Shared by the three handlers below, and lives as long as their connections do.
    auto longPressed = std::make_shared<bool>(false);
    connect(fab, &QAbstractButton::pressed, longPress, [longPress, longPressed] {
        *longPressed = false;
        longPress->start();
    });
    connect(longPress, &QTimer::timeout, this, [this, longPressed] {
        *longPressed = true;
        if (_actions) {
            detached(LogsController::exportLogs(*_actions), this);
        }
    });
    connect(fab, &QAbstractButton::released, this, [this, longPress, longPressed] {
        longPress->stop();
        if (!*longPressed) {
            // This runs render before it returns, which puts a new button in the box while the old
            // one is still emitting released. The box must therefore not delete the old button on
            // the spot.
            _controller->toggleAutoScrollToEnd();
        }
    });
    // The keyboard's way to the long press: the context menu key (or a right click) exports too.
    fab->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fab, &QWidget::customContextMenuRequested, this, [this] {
        if (_actions) {
            detached(LogsController::exportLogs(*_actions), this);
        }
    });
    return fab;
}

void LogsView::showDetail(int row)
{
    // The model's at() does no check of its own, and this method is public.
    if (row < 0 || row >= _model->rowCount()) {
        return;
    }
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    auto* confirm = new QPushButton(texts.confirm());
    auto* dialog = new widgets::CommonDialog(texts.details(texts.log()), buildLogDetail(_model->at(row)), {confirm},
                                             QMargins(), this);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // open() returns at once, so the dialog lives on the heap and frees itself when closed. Its
    // labels hold their own strings, so it goes on showing the same line when the list moves on.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

LogDetail* buildLogDetail(const Log& log, QWidget* parent) { return new LogDetail(log, parent); }

LogDetail::LogDetail(const Log& log, QWidget* parent) : QWidget(parent)
{
    QWidget* detail = this;
    detail->setObjectName(QStringLiteral("logDetail"));
    const ui::Theme& theme = ui::Theme::app();
    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto* head = new QHBoxLayout;
    const std::optional<QColor> color = home::logLevelColor(log.logLevel);
    // Info has no colour, so its badge is tinted with the primary one.
    QColor background = color.value_or(theme.color(ui::ColorRole::primary));
    background.setAlphaF(0.15);
    // The badge's tint over the dialog's surface is what the text stands on.
    const QColor under = ui::color_ext::blend(theme.color(ui::ColorRole::surfaceContainerHigh), background, 0.15);
    // The condition is the whole "no colour or a light one". A light colour gives way to
    // onSurface; a darker one is kept and adjusted to read on the tint.
    const QColor text = !color || ui::color_ext::relativeLuminance(*color) > 0.5 ? theme.color(ui::ColorRole::onSurface)
                                                                                 : screen::readableOn(*color, under);
    _badge = new QLabel(enumName(log.logLevel).toUpper(), detail);
    QLabel* badge = _badge;
    badge->setObjectName(QStringLiteral("logLevelBadge"));
    badge->setContentsMargins(8, 2, 8, 2);
    // HexArgb carries the background's alpha into the style sheet; a plain name() would drop it
    // and give a solid badge.
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; font-weight: 700; }")
                             .arg(background.name(QColor::HexArgb), text.name()));
    auto* time = new QLabel(log.dateTime, detail);
    head->addWidget(badge);
    head->addWidget(time);
    head->addStretch(1);
    layout->addLayout(head);
    auto* payload = new QLabel(log.payload, detail);
    payload->setObjectName(QStringLiteral("logPayload"));
    payload->setWordWrap(true);
    // By default a label guesses the format, and a log line that looks like markup would be
    // rendered instead of shown as written.
    payload->setTextFormat(Qt::PlainText);
    payload->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    payload->setFont(QFont(assets::monoFamily()));
    layout->addWidget(payload);
}

} // namespace korvel::home
