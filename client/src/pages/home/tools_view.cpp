/*
 * Builds the tools page as a scrolling column of up to three sections: More, settings and other.
 * The constructor sets up the frame once, and rebuild() fills the column from the controller's
 * state and from those pages the caller supplied. Choosing a language goes through the controller
 * into the stored settings, whose change signal leads back to rebuild(), so no row is updated in
 * place.
 */
#include "pages/home/tools_view.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/home/tools_controller.h"
#include "ui/theme.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/page_scaffold.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::home {
namespace {

// The context only supplies the theme and pixel ratio; the label is created without a parent.
QLabel* iconLabel(const QString& icon, const QWidget* context)
{
    auto* label = new QLabel;
    label->setPixmap(assets::iconPixmap(icon, ui::Theme::of(context).color(ui::ColorRole::onSurfaceVariant), 24,
                                        context->devicePixelRatioF()));
    return label;
}

// Makes one list row, where name is the object name and not shown text. What a tap does comes from
// the delegate or from onTap.
widgets::ListItem* row(const QString& name, const QString& icon, const QString& title,
                       const std::optional<QString>& subtitle, widgets::ListDelegate delegate, app::GlobalState* state,
                       const QWidget* context, std::function<void()> onTap = {})
{
    widgets::ListItemProps props;
    props.leading = iconLabel(icon, context);
    props.title = widgets::ListItem::titleText(title);
    if (subtitle) {
        props.subtitle = widgets::ListItem::subtitleText(*subtitle);
    }
    props.delegate = std::move(delegate);
    props.onTap = std::move(onTap);
    auto* item = new widgets::ListItem(std::move(props), state);
    item->setObjectName(name);
    return item;
}

widgets::OpenDelegate open(std::function<QWidget*(QWidget*)> page, int width, bool blur)
{
    widgets::OpenDelegate delegate;
    delegate.page = std::move(page);
    delegate.maxWidth = width;
    delegate.blur = blur;
    return delegate;
}

} // namespace

ToolsView::ToolsView(state::Container& container, app::GlobalState* state, ToolsPages pages, QWidget* parent)
    : QWidget(parent), _state(state), _pages(std::move(pages)), _controller(new ToolsController(container, this))
{
    setObjectName(QStringLiteral("toolsView"));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _content = new QWidget;
    _layout = new QVBoxLayout(_content);
    _layout->setContentsMargins(0, 0, 0, 20);
    _layout->setSpacing(0);
    // The content already has its layout here, as QScrollArea expects; a layout added afterwards
    // could leave the content invisible.
    scroll->setWidget(_content);

    widgets::CommonScaffoldProps props;
    props.title = l10n::AppLocalizations::current()->tools();
    props.body = scroll;
    auto* scaffold = new widgets::CommonScaffold(std::move(props), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    connect(_controller, &ToolsController::changed, this, &ToolsView::rebuild);
    // The signal reports later changes only, so the first filling is done by hand, once _content
    // and _layout exist.
    rebuild();
}

// Throws the sections away and makes them anew, so row pointers from before this call must not be
// kept.
void ToolsView::rebuild()
{
    while (QLayoutItem* item = _layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deferred because the change may have started in one of these rows: the language
            // option's callback reaches this point through the controller while it is still
            // running.
            widget->deleteLater();
        }
        delete item;
    }
    // Both maps point at rows that are now due for deletion, so they are emptied before being
    // filled again.
    _entries.clear();
    _more.clear();
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    QList<QWidget*> all;

    QList<QWidget*> more;
    for (const NavigationItem& item : _controller->moreItems()) {
        // Without a builder a tap would have no page to open, so the item gets no row.
        if (!item.builder) {
            continue;
        }
        // Copied, because the list of items is a temporary that ends with the loop while the row's
        // delegate lives on.
        const NavigationItem::Builder builder = item.builder;
        const std::optional<QString> subtitle =
            item.description ? std::optional<QString>(texts.byKey(*item.description)) : std::nullopt;
        widgets::ListItem* entry =
            row(QStringLiteral("more:") + enumName(item.label), item.icon, texts.byKey(enumName(item.label)), subtitle,
                open([builder](QWidget* parent) { return builder(parent); }, 400, false), _state, this);
        _more.insert(item.label, entry);
        more.append(entry);
    }
    all << widgets::generateSection(more, texts.more(), true);

    QList<QWidget*> settings;
    const auto add = [this](QList<QWidget*>& section, ToolsEntry entry, widgets::ListItem* item) {
        _entries.insert(entry, item);
        section.append(item);
    };
    // The option's callback can run after the view and its controller are gone; the guarded
    // pointer turns that answer into nothing.
    const QPointer<ToolsController> controller(_controller);
    widgets::OptionsDelegate language;
    language.title = texts.language();
    // The labels follow the order of toolsLocaleTags(), so the chosen position can go to
    // chooseLocale() unchanged.
    for (const std::optional<QString>& tag : toolsLocaleTags()) {
        language.labels.append(toolsLocaleLabel(tag, texts));
    }
    language.current = _controller->localeIndex();
    language.onChanged = [controller](std::optional<int> index) {
        if (controller) {
            controller->chooseLocale(index);
        }
    };
    add(settings, ToolsEntry::language,
        row(QStringLiteral("language"), QStringLiteral("language"), texts.language(),
            toolsLocaleLabel(_controller->locale(), texts), language, _state, this));
    // From here on a row appears only if the caller supplied its page; the language row above
    // needs none.
    if (_pages.theme) {
        add(settings, ToolsEntry::theme,
            row(QStringLiteral("theme"), QStringLiteral("style"), texts.theme(), texts.themeDesc(),
                open(_pages.theme, 350, true), _state, this));
    }
    // The odd one out: its function is run as the tap action itself, with an empty delegate,
    // instead of being opened as a page.
    if (_pages.loopback) {
        add(settings, ToolsEntry::loopback,
            row(QStringLiteral("loopback"), QStringLiteral("lock"), texts.loopback(), texts.loopbackDesc(),
                widgets::Delegate{}, _state, this, _pages.loopback));
    }
    if (_pages.basicConfig) {
        add(settings, ToolsEntry::basicConfig,
            row(QStringLiteral("basicConfig"), QStringLiteral("edit"), texts.basicConfig(), texts.basicConfigDesc(),
                open(_pages.basicConfig, 400, true), _state, this));
    }
    if (_pages.advancedConfig) {
        add(settings, ToolsEntry::advancedConfig,
            row(QStringLiteral("advancedConfig"), QStringLiteral("build"), texts.advancedConfig(),
                texts.advancedConfigDesc(), open(_pages.advancedConfig, 400, true), _state, this));
    }
    if (_pages.application) {
        add(settings, ToolsEntry::application,
            row(QStringLiteral("application"), QStringLiteral("settings"), texts.application(), texts.applicationDesc(),
                open(_pages.application, 400, true), _state, this));
    }
    // The last argument matches the one given to More only when More has no rows and settings
    // therefore leads the page.
    all << widgets::generateSection(settings, texts.settings(), more.isEmpty());

    QList<QWidget*> other;
    // Needs both the stored switch and a page. Turning the switch on or off emits changed(), so
    // the row comes and goes without reopening the view.
    if (_controller->developerMode() && _pages.developer) {
        add(other, ToolsEntry::developer,
            row(QStringLiteral("developer"), QStringLiteral("developer_board"), texts.developerMode(), std::nullopt,
                open(_pages.developer, 400, true), _state, this));
    }
    if (_pages.about) {
        add(other, ToolsEntry::about,
            row(QStringLiteral("about"), QStringLiteral("published_with_changes"), texts.about(), std::nullopt,
                open(_pages.about, 350, true), _state, this));
    }
    all << widgets::generateSection(other, texts.other());

    // Adding a section to the layout also makes it a child of _content, which then owns it.
    for (QWidget* widget : std::as_const(all)) {
        _layout->addWidget(widget);
    }
    // Takes up the spare height when the column is shorter than the window, so the sections stay
    // at the top. It has no widget, which the clearing loop allows for.
    _layout->addStretch(1);
}

} // namespace korvel::home
