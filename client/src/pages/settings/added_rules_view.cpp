/*
 * Draws the rule list as one column of widgets and hands what the user does with it to the
 * controller. When the controller signals a change, rebuild throws the rows away and makes new
 * ones from its current rules and selection, so nothing is patched in place. The same pass fills
 * the list of row widgets and the list of their labels in rule order. The drag code depends on
 * that order: it turns a pointer position into list indices by comparing it with the middles of
 * the row widgets, then asks the controller to reorder.
 */
#include "pages/settings/added_rules_view.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "material/blend.h"
#include "pages/settings/rule_dialog.h"
#include "ui/button.h"
#include "ui/color_ext.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/list_item_card.h"
#include "widgets/page_scaffold.h"
#include "widgets/page_scope.h"
#include "widgets/status_view.h"
#include "widgets/tooltip_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace korvel::settings {

namespace {

using l10n::currentAppLocalizations;

// The fixed colour is adjusted against the primary colour read at call time, so a row keeps the
// colour it was built with until it is built again.
QColor harmonized(QRgb design)
{
    const QColor primary = ui::Theme::app().primary();
    return QColor::fromRgba(material::harmonize(design, primary.rgba()));
}

// Size and weight come from the role's font; only the family is replaced afterwards, which is why
// the role's font is taken first.
QLabel* mono(const QString& text, ui::TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = ui::Theme::app().font(role);
    font.setFamily(assets::monoFamily());
    label->setFont(font);
    return label;
}

// Press, move and release on the handle drag its row; the page hears where the pointer goes.
class DragHandle : public QToolButton {
public:
    // Both callbacks get global y values, the coordinates rowMids uses, so the handle need not
    // know where its row lies. Either may be empty.
    std::function<void(int globalY)> onMove;
    std::function<void(int globalY)> onDrop;

    DragHandle()
    {
        setObjectName(QStringLiteral("dragHandle"));
        setAutoRaise(true);
        setCursor(Qt::SizeVerCursor);
        setIcon(assets::icon(QStringLiteral("drag_indicator"), ui::Theme::app().onSurfaceVariant()));
        setIconSize(QSize(20, 20));
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A move event reports the held buttons in buttons(), not button(). Qt keeps sending moves
        // to the pressed widget even when the pointer has left it, so the drag goes on outside the
        // handle.
        if ((event->buttons() & Qt::LeftButton) && onMove) {
            onMove(qRound(event->globalPosition().y()));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class runs first, so the button has finished its own release handling before
        // the drop starts a reorder. A plain click also ends in onDrop, but the pointer is then
        // still within its own row and the drop changes nothing.
        QToolButton::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && onDrop) {
            onDrop(qRound(event->globalPosition().y()));
        }
    }
};

} // namespace

// The result is an index in the list without the dragged row, so it runs from 0 to the size minus
// one. With middles 10, 30, 50, 70, from 1 and y 60, the rows at 10 and 50 count and the row lands
// at 2. A middle exactly at y is not counted.
int dropIndex(const QList<int>& mids, int from, int y)
{
    int index = 0;
    for (int i = 0; i < mids.size(); ++i) {
        if (i != from && mids[i] < y) {
            ++index;
        }
    }
    return index;
}

// The middles are mapped to global coordinates afresh at each call, so scrolling during a drag is
// taken into account.
QList<int> AddedRulesView::rowMids() const
{
    QList<int> mids;
    for (QWidget* row : _rowWidgets) {
        mids << row->mapToGlobal(QPoint(0, row->height() / 2)).y();
    }
    return mids;
}

// The index from must be valid in _rowWidgets, since that row is taken out of a copy of the list
// below.
void AddedRulesView::dragTo(int from, int globalY)
{
    const int to = dropIndex(rowMids(), from, globalY);
    // The line is made at the first move and then reused. It is a child of _body but not an item
    // of _column, so rebuild, which empties the column, leaves it alive.
    if (!_dropLine) {
        _dropLine = new QWidget(_body);
        _dropLine->setObjectName(QStringLiteral("dropLine"));
        _dropLine->setAttribute(Qt::WA_StyledBackground);
        _dropLine->setStyleSheet(QStringLiteral("background: %1").arg(ui::Theme::app().primary().name()));
    }
    // The line sits at the top of the row that will follow the dropped one (or below the last).
    QList<QWidget*> others = _rowWidgets;
    // Taking the dragged row out makes the indices match what dropIndex returns. Of four rows with
    // from 1 and to 2, rows 0, 2 and 3 remain and the line goes to the top of row 3. With to 3 it
    // goes under row 3, and a lone row gives 0.
    others.removeAt(from);
    const int y = to < others.size() ? others[to]->geometry().top()
                  : others.isEmpty() ? 0
                                     : others.last()->geometry().bottom();
    // The row geometry is relative to _body, the line's parent, so y needs no mapping. The 16 at
    // either side matches the column's margins, and y - 1 centres the two-pixel line on the edge.
    _dropLine->setGeometry(16, y - 1, _body->width() - 32, 2);
    _dropLine->show();
    // Rows made by a later rebuild are stacked above an existing sibling, so the line has to be
    // raised again.
    _dropLine->raise();
}

void AddedRulesView::drop(int from, int globalY)
{
    // There is no line yet if the handle was released before any move.
    if (_dropLine) {
        _dropLine->hide();
    }
    const int to = dropIndex(rowMids(), from, globalY);
    // Dropping a row where it already was must not cause a reorder in the controller.
    if (to != from) {
        detached(_controller->reorder(from, to), this);
    }
}

namespace {

// The colour moved towards the text colour until it reads (4.5:1) on the surface and on the rows' containers,
// also under the pointer's layer, keeping its hue as far as it can.
QColor readable(const QColor& colour)
{
    const ui::Theme& theme = ui::Theme::app();
    const QColor highest = theme.color(ui::ColorRole::surfaceContainerHighest);
    // Three backgrounds are tested together, and a colour counts as readable only if it passes on
    // the page surface and on both row shades.
    const QColor backs[] = {theme.surface(), highest, ui::color_ext::blend(highest, theme.onSurface(), 0.1)};
    const auto reads = [&](const QColor& c) {
        return std::all_of(std::begin(backs), std::end(backs),
                           [&](const QColor& b) { return ui::color_ext::contrastRatio(c, b) >= 4.5; });
    };
    QColor shown = colour;
    // Each step blends from the original colour, not from the previous step, so step 3 is 30 %
    // text colour. A colour that already passes is returned unchanged, and after step 10 the last
    // blend is returned without a further test.
    for (int step = 1; step <= 10 && !reads(shown); ++step) {
        shown = ui::color_ext::blend(colour, theme.onSurface(), step / 10.0);
    }
    return shown;
}

} // namespace

// The two fixed colours are fitted to the theme and then checked for contrast, while the match and
// invalid states take theme roles as they are.
QColor ruleTargetColor(RuleTargetState state)
{
    const ui::Theme& theme = ui::Theme::app();
    switch (state) {
    case RuleTargetState::direct:
        return readable(harmonized(0xFF4CAF50));
    case RuleTargetState::reject:
        return readable(harmonized(0xFFFF9800));
    case RuleTargetState::match:
        return theme.tertiary();
    case RuleTargetState::invalid:
        return theme.error();
    }
    // Reached only by a value outside the four cases. Without a default label the compiler can
    // still warn when a new state has no case.
    return theme.error();
}

AddedRulesView::AddedRulesView(const PageEnv& env, QWidget* parent)
    : QWidget(parent),
      _env(env),
      _controller(new AddedRulesController(*env.container, env.globalState,
                                           env.globalState ? AddedRulesController::RuleDialog(
                                               [state = env.globalState](std::optional<Rule> rule, RuleSave save) {
                                                   return showRuleDialog(*state, std::move(rule), std::move(save));
                                               })
                                                           : AddedRulesController::RuleDialog(),
                                           this))
{
    // The column and the scaffold must exist before rebuild runs, because it fills the one and
    // sets the actions of the other.
    _body = new QWidget;
    _column = new QVBoxLayout(_body);
    // The rows keep to the title bar's edges, so their check boxes do not touch the window's.
    _column->setContentsMargins(16, 0, 16, 16);
    _column->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, and its spare height goes to the column's stretch or
    // to the empty view.
    scroll->setWidgetResizable(true);
    scroll->setWidget(_body);
    _scaffold = new widgets::BaseScaffold(currentAppLocalizations().addedRules(), scroll, {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);

    // The guarded pointer covers a call made after the view is gone, which then simply allows the
    // pop. While rules are selected, back() clears the selection and gives false, so the first
    // back leaves selection mode and the next one leaves the page.
    new widgets::CommonPopScope(
        this, [self = QPointer(this)](QWidget*) -> QCoro::Task<bool> { co_return !self || self->_controller->back(); });
    connect(_controller, &AddedRulesController::changed, this, &AddedRulesView::rebuild);
    rebuild();
}

// Besides returning the widget, this appends an entry to _rowTexts, so it must be called once per
// rule and in list order.
QWidget* AddedRulesView::ruleRow(const Rule& rule, bool selected, bool selecting)
{
    const ui::Theme& theme = ui::Theme::app();
    const RuleTargetState state = ruleTargetState(rule);
    const bool invalid = state == RuleTargetState::invalid;
    QWidget* trailingHandle = nullptr;
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The keyword the rule dialog offers (DOMAIN-SUFFIX), not the stored name with its underscore.
    QLabel* action = mono(ruleActionValue(rule.ruleAction), ui::TextRole::bodyLarge, content);
    action->setObjectName(QStringLiteral("action"));
    // The reference points into _rowTexts and holds only until the list changes again, so it must
    // not be kept beyond this call.
    RowTexts& shown = _rowTexts.emplace_back();
    shown.action = action;
    // A RULE_SET rule is described by its provider, any other by its content; a missing value
    // shows as empty text.
    const QString detail = rule.ruleAction == RuleAction::RULE_SET ? rule.ruleProvider.value_or(QString())
                                                                   : rule.content.value_or(QString());
    // One line cut with an ellipsis (the whole text as a tooltip) where a long domain meets the target.
    auto* contentLabel = new widgets::TooltipText(detail, content);
    QFont contentFont = theme.font(ui::TextRole::bodyMedium);
    contentFont.setFamily(assets::monoFamily());
    contentLabel->setFont(contentFont);
    contentLabel->setObjectName(QStringLiteral("content"));
    shown.content = contentLabel;
    // A label guesses the format by default, so rule text that looks like markup would otherwise
    // be rendered as rich text.
    contentLabel->setTextFormat(Qt::PlainText);
    // An explicit minimum overrides the label's own size hint and lets the layout squeeze it. It
    // is 1 because 0 counts as not set.
    contentLabel->setMinimumWidth(1);
    // Quieter than the type, but at full strength: the text colour at 60 % no longer reads on the row.
    const QColor quiet = invalid ? theme.error() : theme.onSurfaceVariant();
    contentLabel->setStyleSheet(QStringLiteral("color: %1").arg(quiet.name()));
    if (invalid) {
        action->setStyleSheet(QStringLiteral("color: %1").arg(theme.error().name()));
    }
    texts->addWidget(action);
    texts->addWidget(contentLabel);
    row->addLayout(texts, 1);
    if (invalid) {
        auto* info = new QToolButton(content);
        info->setObjectName(QStringLiteral("info"));
        shown.info = info;
        info->setAutoRaise(true);
        info->setIcon(assets::icon(QStringLiteral("info"), theme.error()));
        info->setIconSize(QSize(16, 16));
        // A sub-rule names what it points to in subRule, other rules in ruleTarget, so the message
        // has to pick the same field as the target label below.
        const bool subRule = rule.ruleAction == RuleAction::SUB_RULE;
        const QString message = subRule ? currentAppLocalizations().invalidSubRule(rule.subRule.value_or(QString()))
                                        : currentAppLocalizations().invalidPolicy(rule.ruleTarget.value_or(QString()));
        connect(info, &QToolButton::clicked, this, [this, state = _env.globalState, message] {
            if (state) {
                auto task = state->showMessage(message);
                detached(std::move(task), this);
            }
        });
        row->addWidget(info);
    }
    // There is no handle during a selection, so rows cannot be reordered then.
    if (!selecting) {
        auto* handle = new DragHandle;
        const qint64 id = rule.id;
        // The handle keeps the rule's id and looks up its index at each event, since the position
        // may have changed after the row was built. A rule no longer in the list gives -1 and the
        // event is ignored.
        auto indexOf = [this, id] {
            const QList<Rule> rules = _controller->rules();
            for (int i = 0; i < rules.size(); ++i) {
                if (rules[i].id == id) {
                    return i;
                }
            }
            return -1;
        };
        handle->onMove = [this, indexOf](int y) {
            if (const int from = indexOf(); from >= 0) {
                dragTo(from, y);
            }
        };
        handle->onDrop = [this, indexOf](int y) {
            if (const int from = indexOf(); from >= 0) {
                drop(from, y);
            }
        };
        // The handle is made here but added last, so that it stands to the right of the target.
        trailingHandle = handle;
    }
    const QString target = rule.ruleAction == RuleAction::SUB_RULE ? rule.subRule.value_or(QString())
                                                                   : rule.ruleTarget.value_or(QString());
    if (!target.isEmpty()) {
        QLabel* targetLabel = mono(target, ui::TextRole::bodyMedium, content);
        targetLabel->setObjectName(QStringLiteral("target"));
        targetLabel->setStyleSheet(QStringLiteral("color: %1").arg(ruleTargetColor(state).name()));
        row->addWidget(targetLabel);
    }
    if (trailingHandle) {
        row->addWidget(trailingHandle);
    }

    widgets::SelectedDecorationListItemProps props;
    props.selected = selected;
    props.isSelecting = selecting;
    props.content = content;
    props.isError = invalid;
    const qint64 id = rule.id;
    // Selecting needs only the id, while a tap passes the dialog a copy of the rule as this row
    // shows it.
    props.onSelected = [this, id] { _controller->toggleSelected(id); };
    props.onTap = [this, rule] { detached(_controller->addOrUpdate(rule), this); };
    return new widgets::SelectedDecorationListItem(std::move(props));
}

void AddedRulesView::rebuild()
{
    const l10n::AppLocalizations& l = currentAppLocalizations();
    // Widgets are hidden now but deleted later, because a rebuild can be set off by a click in one
    // of these rows, whose handler may still be running. The layout item belongs to the caller
    // after takeAt and is deleted at once; a stretch has no widget.
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These pointers refer to widgets about to be deleted, so they are reset before anything new
    // is built.
    _rowWidgets.clear();
    _rowTexts.clear();
    _add = nullptr;
    _empty = nullptr;
    if (_dropLine) {
        _dropLine->hide();
    }

    const QList<Rule> rules = _controller->rules();
    const QSet<qint64> selection = _controller->selection();
    const bool selecting = !selection.isEmpty();
    QList<QWidget*> actions;
    // One selected id is enough to switch the app bar from Add to Delete and Select all. _add
    // stays null in that case.
    if (selecting) {
        auto* remove = new ui::IconButton(
            ui::IconButtonKind::tonal, assets::icon(QStringLiteral("delete"), ui::Theme::app().onSecondaryContainer()));
        remove->setObjectName(QStringLiteral("delete"));
        connect(remove, &QAbstractButton::clicked, this, [this] { detached(_controller->deleteSelected(), this); });
        auto* all = new ui::Button(ui::ButtonKind::filled, l.selectAll());
        all->setObjectName(QStringLiteral("selectAll"));
        connect(all, &QPushButton::clicked, _controller, &AddedRulesController::selectAll);
        actions << remove << all;
    } else {
        auto* add = new ui::Button(ui::ButtonKind::tonal, l.add());
        add->setObjectName(QStringLiteral("add"));
        _add = add;
        connect(add, &QPushButton::clicked, this, [this] { detached(_controller->addOrUpdate(std::nullopt), this); });
        actions << add;
    }
    _scaffold->setActions(actions);

    // rules() is also empty while the list is loading, so this view shows then too. It carries the
    // stretch itself, which is why the function returns before the one at the end.
    if (rules.isEmpty()) {
        auto* empty = new widgets::NullStatus(l.nullTip(l.rules()),
                                              new widgets::IllustrationView(widgets::EmptyIllustration::rule));
        empty->setObjectName(QStringLiteral("empty"));
        _empty = empty;
        empty->setMinimumHeight(360);
        _column->addWidget(empty, 1);
        return;
    }
    auto* header = widgets::styledLabel(l.addedRules(), ui::TextRole::titleSmall, ui::ColorRole::primary);
    header->setContentsMargins(16, 8, 16, 8);
    _column->addWidget(header);
    // Calling ruleRow and appending its widget in the same loop keeps _rowWidgets and _rowTexts in
    // step, index by index.
    for (int i = 0; i < rules.size(); ++i) {
        QWidget* row = ruleRow(rules[i], selection.contains(rules[i].id), selecting);
        _column->addWidget(row);
        _rowWidgets << row;
    }
    // The stretch takes the spare height, so a few rows stay at the top instead of spreading out.
    _column->addStretch(1);
}

} // namespace korvel::settings
