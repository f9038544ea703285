/*
 * Builds the framed dialog with its title, scrolling content and buttons, plus a check box whose
 * state its owner decides and a dialog of radio rows. The content box is fitted on construction,
 * on show and whenever the window around the dialog is resized, which an event filter reports. A
 * choice goes from a row through choose() and the chosen signal into a shared slot, which the
 * waiting coroutine reads once the dialog has finished.
 */
#include "widgets/dialog.h"

#include "navigation/dialog_route.h"
#include "ui/theme.h"
#include "widgets/list_item.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace korvel::widgets {
namespace {

constexpr int kTitleGap = 16;
// Applied as the action row's top margin, so the gap vanishes with the row when there are no
// actions.
constexpr int kActionsGap = 24;
constexpr int kActionSpacing = 8;

// What the dialog card leaves for the dialog beside its own padding and its gap to the window's edges.
int cardRoom(int viewWidth)
{
    using navigation::DialogRoute;
    // The inner minimum is the card's outer width; the padding then comes off both sides, and a
    // tiny window gives 0 rather than a negative width.
    return std::max(0, std::min(DialogRoute::kMaxWidth, viewWidth - 2 * DialogRoute::kEdgeGap)
                           - 2 * DialogRoute::kPadding);
}

} // namespace

// A view of 320 x 480 gives 280 x 440, one of 1000 x 800 gives 300 x 500, and one of 30 x 30 gives
// 0 x 0.
QSize CommonDialog::contentBox(QSize view)
{
    return {std::max(0, std::min(view.width() - kViewGap, kMaxContentWidth)),
            std::max(0, std::min(view.height() - kViewGap, kMaxContentHeight))};
}

CommonDialog::CommonDialog(const QString& title, QWidget* content, const QList<QWidget*>& actions,
                           std::optional<QMargins> contentPadding, QWidget* parent)
    : app::TitledDialog(parent), _title(new QLabel(this)), _scroll(new QScrollArea(this)), _actionRow(new QWidget(this))
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _title->setObjectName(QStringLiteral("title"));
    // Set ahead of the text so that markup in a title is shown literally.
    _title->setTextFormat(Qt::PlainText);
    _title->setText(title);
    _title->setWordWrap(true);
    _title->setFont(theme.font(ui::TextRole::headlineSmall));
    layout->addWidget(_title);
    layout->addSpacing(kTitleGap);

    // OptionsDialog depends on this: it passes no content and adds its rows to the layout made
    // here.
    if (!content) {
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    _content = content;
    // The content's own padding; the card around the dialog already keeps the sides clear.
    if (contentPadding) {
        _content->setContentsMargins(0, contentPadding->top(), 0, contentPadding->bottom());
    }
    _content->setAutoFillBackground(false);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setWidget(_content);
    layout->addWidget(_scroll);

    auto* row = new QHBoxLayout(_actionRow);
    row->setContentsMargins(0, kActionsGap, 0, 0);
    row->setSpacing(kActionSpacing);
    // The leading stretch pushes the buttons to the right edge.
    row->addStretch(1);
    layout->addWidget(_actionRow);
    setActions(actions);
    fitContent();
}

// The previous buttons are deleted, so the new list must not contain any of them and callers must
// drop their pointers. Deleting a widget also removes it from its layout, which leaves the stretch
// in front.
void CommonDialog::setActions(const QList<QWidget*>& actions)
{
    qDeleteAll(_actions);
    _actions = actions;
    for (QWidget* action : _actions) {
        action->setParent(_actionRow);
        _actionRow->layout()->addWidget(action);
    }
    _actionRow->setVisible(!_actions.isEmpty());
}

QSize CommonDialog::viewSize() const
{
    const QWidget* view = window();
    return view == this ? size() : view->size();
}

// The width is settled first because wrapped text gets taller as it narrows, so the height can
// only be asked for at the final width.
void CommonDialog::fitContent()
{
    const QSize view = viewSize();
    const QSize box = contentBox(view);
    // Never wider than the card can hold, so nothing is cut off in a narrow window.
    const int width = window() == this ? box.width() : std::min(box.width(), cardRoom(view.width()));
    _scroll->setFixedWidth(width);
    _content->setFixedWidth(width);
    const int wanted = _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
    // In a view 600 high the limit is 500: content of 120 gets a box of 120, while content of 700
    // gets 500 and scrolls the remaining 200.
    _scroll->setFixedHeight(std::min(box.height(), std::max(0, wanted)));
    updateGeometry();
}

// The surrounding window is known for sure only once the dialog is shown, so the filter is
// installed here and moves along if the dialog is later shown in another window.
void CommonDialog::showEvent(QShowEvent* event)
{
    app::TitledDialog::showEvent(event);
    QWidget* view = window();
    if (view != this && view != _watchedWindow) {
        if (_watchedWindow) {
            _watchedWindow->removeEventFilter(this);
        }
        _watchedWindow = view;
        view->installEventFilter(this);
    }
    fitContent();
}

bool CommonDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Resize) {
        fitContent();
    }
    return app::TitledDialog::eventFilter(watched, event);
}

CommonCheckBox::CommonCheckBox(bool value, std::function<void(bool)> onChanged, QWidget* parent) : QCheckBox(parent)
{
    setChecked(value);
    setOnChanged(std::move(onChanged));
}

// Does not call onChanged, which is reached only through a click in nextCheckState.
void CommonCheckBox::setValue(bool value) { setChecked(value); }

void CommonCheckBox::setOnChanged(std::function<void(bool)> onChanged)
{
    _onChanged = std::move(onChanged);
    setEnabled(static_cast<bool>(_onChanged));
}

// Qt calls this on a click. The base version, which would toggle the box, is left out on purpose
// of the rule that only setValue changes what is shown.
void CommonCheckBox::nextCheckState()
{
    // The owner decides; the box shows what it is given next.
    if (_onChanged) {
        _onChanged(!isChecked());
    }
}

// A current index outside the labels becomes none, so _current can later index _rows without
// another check.
OptionsDialog::OptionsDialog(const QString& title, const QStringList& labels, std::optional<int> current,
                             QWidget* parent)
    : CommonDialog(title, nullptr, {}, QMargins(8, 16, 8, 16), parent),
      _current(current && *current >= 0 && *current < labels.size() ? current : std::nullopt)
{
    // The base constructor fitted an empty box; these rows count when showEvent fits it again.
    for (int i = 0; i < labels.size(); ++i) {
        ListItemProps props;
        props.title = ListItem::titleText(labels[i]);
        props.contentPadding = QMargins(12, 0, 16, 0);
        props.horizontalTitleGap = 8;
        props.minVerticalPadding = 12;
        props.delegate = RadioDelegate{_current == i, [this, i] { choose(i); }};
        auto* row = new ListItem(std::move(props), nullptr, content());
        content()->layout()->addWidget(row);
        _rows << row;
    }
}

void OptionsDialog::choose(int index)
{
    // Sent before done(), so the index is already stored when the dialog's finish wakes
    // showOptionsDialog.
    emit chosen(index);
    done(QDialog::Accepted);
}

void OptionsDialog::showEvent(QShowEvent* event)
{
    CommonDialog::showEvent(event);
    // Only the first show scrolls; showing the dialog again keeps the position the user left.
    if (!_scrolled && _current) {
        _scrolled = true;
        // After the layout has placed the rows.
        QTimer::singleShot(0, this, &OptionsDialog::scrollToCurrent);
    }
}

void OptionsDialog::scrollToCurrent()
{
    if (!_current) {
        return;
    }
    const ListItem* row = _rows[*_current];
    QScrollBar* bar = scrollArea()->verticalScrollBar();
    const int wanted = std::min(row->mapTo(content(), QPoint(0, 0)).y(), bar->maximum());
    // Where the list cannot scroll that far, its end would leave a row cut in half under the title: start on the
    // edge of the row above instead, as long as the current row stays whole in view.
    const int rowBottom = row->mapTo(content(), QPoint(0, row->height())).y();
    int value = wanted;
    // Searches upwards for the row that the viewport's top edge would cut. With ten rows of 48 in
    // a viewport of 200, the bar ends at 280. For row 7 (336 to 384) the row starting at 240 is
    // found, and as 384 fits within 440 the list starts there. Row 9 ends at 480, so the value
    // stays 280.
    for (auto it = _rows.crbegin(); it != _rows.crend(); ++it) {
        const int top = (*it)->mapTo(content(), QPoint(0, 0)).y();
        if (top <= wanted) {
            value = rowBottom <= top + scrollArea()->viewport()->height() ? top : wanted;
            break;
        }
    }
    bar->setValue(value);
}

// Title and labels are taken by value because a coroutine's reference parameters could dangle once
// it is suspended.
QCoro::Task<std::optional<int>> showOptionsDialog(app::GlobalState& state, QString title, QStringList labels,
                                                  std::optional<int> current, QWidget* context)
{
    auto* dialog = new OptionsDialog(title, labels, current);
    // Shared between the slot and the coroutine, so the index does not depend on the dialog still
    // existing after the wait.
    auto chosen = std::make_shared<std::optional<int>>();
    const auto keep = [chosen](int index) { *chosen = index; };
    QObject::connect(dialog, &OptionsDialog::chosen, keep);
    QCoro::Task<std::optional<int>> shown = state.showCommonDialog(dialog, context);
    const std::optional<int> code = co_await shown;
    if (!code) {
        co_return std::nullopt;
    }
    // The finish code only tells that the dialog was not dismissed; the index comes from the
    // signal and stays empty if no row was chosen.
    const std::optional<int> index = *chosen;
    co_return index;
}

} // namespace korvel::widgets
