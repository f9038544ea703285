/*
 * Draws the scripts page and forwards its clicks to a ScriptsController it owns. The controller's
 * changed() signal leads to rebuild(), which discards the cards and page actions and creates them
 * again from the controller's current lists, so widgets hold no state worth keeping. Editing takes
 * a round trip: a button calls toEditor(), the controller reads the file and calls the openEditor
 * hook, and the view opens a sheet whose save and leave callbacks go back to the controller. The
 * commands run detached from the clicks that start them.
 */
#include "pages/settings/scripts_view.h"

#include "app/application.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/sheets.h"
#include "pages/screen/readable_colour.h"
#include "pages/settings/editor_props.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/card.h"
#include "widgets/list_item.h"
#include "widgets/page_scaffold.h"
#include "widgets/page_scope.h"
#include "widgets/status_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTextLayout>

namespace korvel::settings {

using l10n::currentAppLocalizations;

namespace {

constexpr int kEditorWidth = 600;

QWidget* appliedBadge()
{
    const ui::Theme& theme = ui::Theme::app();
    auto* badge = new QWidget;
    badge->setObjectName(QStringLiteral("applied"));
    badge->setAttribute(Qt::WA_StyledBackground);
    const screen::ToneBlock chip = screen::primaryBlock(theme);
    // Selected by object name, so the fill and the rounded corners apply to the badge and not to
    // the labels inside it.
    badge->setStyleSheet(QStringLiteral("#applied { background: %1; border-radius: 12px; }").arg(chip.fill.name()));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(4);
    auto* icon = new QLabel;
    icon->setPixmap(assets::iconPixmap(QStringLiteral("check_circle"), chip.ink, 16, badge->devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(
        widgets::styledLabel(currentAppLocalizations().applied(), ui::TextRole::labelSmall,
                             theme.isDark() ? ui::ColorRole::secondaryFixed : ui::ColorRole::onPrimaryContainer));
    return badge;
}

// The text in at most two lines, the second cut with an ellipsis (the whole text as a tooltip then). The lines
// are broken here at every width and shown without wrapping, so the label is exactly as high as its lines.
class TwoLineText : public QLabel {
public:
    explicit TwoLineText(QString text) : _full(std::move(text))
    {
        // Runs again on each theme change. fit() comes last because the line breaks depend on the
        // font set before it.
        const auto restyle = [this] {
            const ui::Theme& theme = ui::Theme::app();
            setFont(theme.font(ui::TextRole::bodyLarge));
            QPalette palette = this->palette();
            palette.setColor(QPalette::WindowText, theme.onSurface());
            setPalette(palette);
            fit();
        };
        // Names are shown as typed: one such as "<b>x</b>" must not be read as rich text.
        setTextFormat(Qt::PlainText);
        // The label's own width hint is ignored, so a long name cannot widen the card; it takes
        // the space the row leaves.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(_full);
        restyle();
        connect(&ui::Theme::app(), &ui::Theme::changed, this, restyle);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        // Measured from the full text, not from what is shown, so words cut at a narrow width come
        // back when the label widens.
        const QString shown = twoLines(_full, font(), contentsRect().width());
        // Setting the text makes the layout measure the label again, so it is done only when the
        // lines have really changed.
        if (shown != text()) {
            setText(shown);
        }
        setToolTip(shown.contains(QChar(0x2026)) ? _full : QString());
    }

    // Lays the text out for up to three lines and notes where each starts. The third is never
    // shown; it only tells that two were not enough. With starts 0, 12 and 25, the first line is
    // characters 0 to 11, and everything from 12 on is cut to the width with an ellipsis. With
    // starts 0 and 12, the rest fits and is kept whole.
    static QString twoLines(const QString& text, const QFont& font, int width)
    {
        // Before the label has a width there is nothing to break against; the resize that gives it
        // one calls fit() again.
        if (width <= 0) {
            return text;
        }
        QTextLayout layout(text, font);
        layout.beginLayout();
        QList<int> starts;
        while (starts.size() < 3) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            starts << line.textStart();
        }
        layout.endLayout();
        if (starts.size() < 2) {
            return text;
        }
        const QString rest = text.mid(starts[1]);
        const QString second =
            starts.size() < 3 ? rest.trimmed() : QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
        // The newline fixes the break found above, and trimming removes the space left at it.
        return text.left(starts[1]).trimmed() + QLatin1Char('\n') + second;
    }

    QString _full;
};

} // namespace

ScriptsView::ScriptsView(const PageEnv& env, std::function<QString(const QString& id)> scriptPath,
                         std::optional<ScriptsHooks> hooks, QWidget* parent)
    : QWidget(parent), _env(env)
{
    // Hooks passed in are used exactly as they are, including their openEditor. Only the real ones
    // get the sheet opened by this view.
    ScriptsHooks real = hooks ? *hooks : ScriptsController::hooksOf(env.globalState, env.actions);
    if (!hooks) {
        real.openEditor = [this](const ScriptEdit& edit) { openEditor(edit); };
    }
    _controller = new ScriptsController(*env.container, ScriptFiles(std::move(scriptPath)), std::move(real),
                                        Clock::system(), this);

    auto* body = new QWidget;
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(0, 16, 0, 16);
    _column->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the body as wide as the viewport, which the cards rely on: there is no horizontal
    // scroll bar to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    _scaffold = new widgets::BaseScaffold(currentAppLocalizations().script(), scroll, {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);

    // Back first clears a selection and keeps the page open; the next one leaves it. If the view
    // is already gone, leaving is allowed.
    new widgets::CommonPopScope(
        this, [self = QPointer(this)](QWidget*) -> QCoro::Task<bool> { co_return !self || self->_controller->back(); });
    connect(_controller, &ScriptsController::changed, this, &ScriptsView::rebuild);
    // The first drawing is done directly, without waiting for a change to be signalled.
    rebuild();
}

// Builds the editor's properties from the edit and shows them in a sheet. The callbacks carry
// their own copy of the edit, since the caller's is only borrowed for this call.
void ScriptsView::openEditor(const ScriptEdit& edit)
{
    EditorProps props;
    props.title = edit.title;
    props.content = edit.initialText;
    props.languages = {EditorLanguage::javaScript};
    props.container = _env.container;
    // The callbacks may be called after this page and its controller are gone, so they hold a
    // guarded pointer.
    const QPointer controller(_controller);
    props.onSave = [controller, edit](QString title, QString text) -> QCoro::Task<bool> {
        // Without a controller nothing can be stored, and the answer true lets the editor close.
        // The inner lambda captures nothing, so its coroutine does not depend on the temporary
        // lambda object.
        return controller ? controller->save(edit, std::move(title), std::move(text))
                          : []() -> QCoro::Task<bool> { co_return true; }();
    };
    props.onLeave = [controller, edit](QString, QString text) -> QCoro::Task<LeaveAnswer> {
        return controller ? controller->leave(edit, std::move(text))
                          : []() -> QCoro::Task<LeaveAnswer> { co_return LeaveAnswer::leave; }();
    };
    app::Application* application = _env.application;
    // Without an application the editor gets no request object and an empty download folder.
    fillEditorServices(props, _env.globalState, application ? &application->request() : nullptr,
                       application ? application->paths().downloadDirPath() : QString());
    // Takes props by copy, as the sheet can call the builder after this function has returned.
    auto builder = [props](QWidget* parent, navigation::SheetType) -> QWidget* {
        auto closed = [](QWidget* page) {
            if (navigation::Navigator* navigator = navigation::Navigator::of(page)) {
                navigator->pop();
            }
        };
        QWidget* page = makeEditorPage(props, closed, parent);
        // Without the module (a damaged installation, said in the log) the sheet opens empty and closes as usual.
        return page ? page : new QWidget(parent);
    };
    navigation::ExtendProps extend;
    extend.maxWidth = kEditorWidth;
    detached(navigation::showExtend(this, builder, extend), this);
}

// Builds one card and returns its parts. An applied script gets the badge and the button that
// removes the application; any other gets the Apply button, so one of the two button fields is
// filled per card.
ScriptCard ScriptsView::card(const Script& script, bool applied)
{
    ScriptCard parts;
    const auto& l = currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::app();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 12, 12);
    column->setSpacing(8);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* label = new TwoLineText(script.label);
    label->setObjectName(QStringLiteral("label"));
    first->addWidget(label, 1);
    if (applied) {
        parts.appliedBadge = appliedBadge();
        first->addWidget(parts.appliedBadge, 0, Qt::AlignTop);
    }
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    // The click handlers capture this copy and not the script, which is a reference into a list
    // that does not outlive the rebuild.
    const qint64 id = script.id;
    ui::Button* wide = nullptr;
    if (applied) {
        wide = new ui::Button(ui::ButtonKind::outlined, assets::icon(QStringLiteral("cancel"), theme.primary()),
                              l.removeApplication());
        wide->setObjectName(QStringLiteral("removeApplication"));
        parts.removeApplication = wide;
        connect(wide, &QPushButton::clicked, this, [this] { detached(_controller->removeApplication(), this); });
    } else {
        wide = new ui::Button(ui::ButtonKind::filled, assets::icon(QStringLiteral("rocket_launch"), theme.onPrimary()),
                              l.applyToSubscription());
        wide->setObjectName(QStringLiteral("apply"));
        parts.apply = wide;
        connect(wide, &QPushButton::clicked, this, [this, id] { detached(_controller->apply(id), this); });
    }
    wide->setIconSize(QSize(18, 18));
    wide->setMinimumHeight(40);
    // Narrower than its label on a phone: the button shrinks with the card instead of pushing it past the page.
    wide->setMinimumWidth(1);
    wide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    second->addWidget(wide, 1);
    auto* edit =
        new ui::IconButton(ui::IconButtonKind::standard, assets::icon(QStringLiteral("edit"), theme.onSurface()));
    edit->setObjectName(QStringLiteral("edit"));
    parts.edit = edit;
    edit->setToolTip(l.edit());
    connect(edit, &QAbstractButton::clicked, this, [this, id] { detached(_controller->toEditor(id), this); });
    second->addWidget(edit);
    column->addLayout(second);

    widgets::CommonCardOptions options;
    options.radius = 18;
    auto* card = new widgets::CommonCard(content, options, [controller = QPointer(_controller), id] {
        if (controller) {
            controller->toggleSelected(id);
        }
    });
    card->setObjectName(QStringLiteral("script_%1").arg(id));
    // A button keeps at least its preferred width, the whole width of the Apply button's label: on a phone that
    // pushed the card past its right margin. The card takes the page's width and the label shrinks instead.
    card->setSizePolicy(QSizePolicy::Preferred, card->sizePolicy().verticalPolicy());
    // The space around the card comes from this wrapper. It is what goes into parts.card and the
    // column, so removing it removes the card with it.
    auto* holder = new QWidget;
    auto* margins = new QVBoxLayout(holder);
    margins->setContentsMargins(16, 4, 16, 4);
    margins->addWidget(card);
    parts.card = holder;
    return parts;
}

// Starts from nothing each time: the column is emptied, the kept pointers are reset, then actions
// and cards are made anew.
void ScriptsView::rebuild()
{
    const auto& l = currentAppLocalizations();
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once but deleted later, because a rebuild can be started by a click on one
            // of these very cards, whose handler is still running.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so both are disposed
        // of separately. The closing stretch is an item without a widget.
        delete item;
    }
    _cards.clear();
    _add = nullptr;
    _delete = nullptr;
    _empty = nullptr;

    QList<QWidget*> actions;
    // A selection replaces the Add button with Delete and Edit for that script.
    if (const std::optional<qint64> selected = _controller->selected()) {
        auto* remove = new ui::IconButton(
            ui::IconButtonKind::tonal, assets::icon(QStringLiteral("delete"), ui::Theme::app().onSecondaryContainer()));
        remove->setObjectName(QStringLiteral("delete"));
        _delete = remove;
        remove->setToolTip(l.delete_());
        // Copied for the handlers, so the buttons act on the script they were drawn for even if
        // the selection has changed by the time they run.
        const qint64 id = *selected;
        connect(remove, &QAbstractButton::clicked, this, [this, id] { detached(_controller->remove(id), this); });
        auto* edit = new ui::Button(ui::ButtonKind::filled, l.edit());
        edit->setObjectName(QStringLiteral("edit"));
        connect(edit, &QPushButton::clicked, this, [this, id] { detached(_controller->toEditor(id), this); });
        actions << remove << edit;
    } else {
        auto* add = new ui::Button(ui::ButtonKind::tonal, l.add());
        add->setObjectName(QStringLiteral("add"));
        _add = add;
        connect(add, &QPushButton::clicked, this, [this] { detached(_controller->toEditor(std::nullopt), this); });
        actions << add;
    }
    _actions = actions;
    _scaffold->setActions(actions);

    const QList<Script> scripts = _controller->scripts();
    if (scripts.isEmpty()) {
        auto* empty = new widgets::NullStatus(l.nullTip(l.script()),
                                              new widgets::IllustrationView(widgets::EmptyIllustration::script));
        empty->setObjectName(QStringLiteral("empty"));
        _empty = empty;
        empty->setMinimumHeight(360);
        // The stretch lets the placeholder fill the page, so this path returns without adding the
        // closing stretch.
        _column->addWidget(empty, 1);
        return;
    }
    const std::optional<qint64> applied = _controller->appliedId();
    for (const Script& script : scripts) {
        // With no script applied the optional is empty and equals no id, so no card is marked.
        const ScriptCard c = card(script, applied == script.id);
        _column->addWidget(c.card);
        _cards << c;
    }
    // Takes up the spare height, so a few cards stay at the top and are not spread over the page.
    _column->addStretch(1);
}

// Gives no page without an application, since the script paths come from it. The path function
// keeps a reference to the application's paths, so the application must outlive the view.
QWidget* scriptsPage(const PageEnv& env, QWidget* parent)
{
    if (!env.application) {
        return nullptr;
    }
    const AppPath& paths = env.application->paths();
    return new ScriptsView(
        env, [&paths](const QString& id) { return paths.getScriptPath(id.toLongLong()); }, std::nullopt, parent);
}

} // namespace korvel::settings
