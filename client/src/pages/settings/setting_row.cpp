/*
 * Builds the rows that settings pages are made of. The row functions turn a RowTexts into
 * ListItemProps through props(), add a delegate or a tap callback, and hand the result to make(),
 * which creates the ListItem over the page's global state. SettingRow is the replaceable holder
 * around such a row: rebuild() swaps its content for whatever the stored factory returns now.
 * LeadingIcon paints the icons, both the row's own and the chevron at its end.
 */
#include "pages/settings/setting_row.h"

#include "assets/assets.h"
#include "ui/theme.h"
#include "widgets/list_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::settings {

SettingRow::SettingRow(std::function<QWidget*()> make, QWidget* parent)
    : QWidget(parent), _make(std::move(make)), _layout(new QVBoxLayout(this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    rebuild();
}

// Watches set up by watch() stay in force: they call rebuild(), which reads _make afresh, so later
// changes use the new factory.
void SettingRow::setFactory(std::function<QWidget*()> make)
{
    _make = std::move(make);
    rebuild();
}

void SettingRow::rebuild()
{
    if (_content) {
        // Later: the change may come from inside the old row's own callback.
        _content->hide();
        // The old widget lives on until the event loop deletes it, so it leaves the layout now and
        // takes no room beside its successor.
        _layout->removeWidget(_content);
        _content->deleteLater();
    }
    _content = _make ? _make() : nullptr;
    // With no factory, or one that returns null, a zero-height widget stands in, so the row takes
    // no space and _content can still be added to the layout.
    if (!_content) {
        _content = new QWidget;
        _content->setFixedHeight(0);
    }
    _layout->addWidget(_content);
}

widgets::ListItem* SettingRow::item() const { return qobject_cast<widgets::ListItem*>(_content.data()); }

LeadingIcon::LeadingIcon(QString name, bool outlined, QWidget* parent, int side)
    : QWidget(parent), _name(std::move(name)), _outlined(outlined), _side(side)
{
    setFixedSize(side, side);
}

void LeadingIcon::setColorRole(ui::ColorRole role)
{
    _role = role;
    update();
}

void LeadingIcon::paintEvent(QPaintEvent*)
{
    // An icon without an outlined drawing falls back to the filled one instead of being asked for
    // in a style it lacks.
    const auto style = _outlined && assets::hasIcon(_name, assets::IconStyle::outlined) ? assets::IconStyle::outlined
                                                                                        : assets::IconStyle::filled;
    QPainter painter(this);
    // The colour is looked up at each paint, so a repaint is enough to follow a theme change. The
    // pixel ratio keeps the icon sharp on scaled screens.
    painter.drawPixmap(0, 0,
                       assets::iconPixmap(_name, ui::Theme::app().color(_role), _side, devicePixelRatioF(), style));
}

namespace {

widgets::ListItemProps props(const RowTexts& texts)
{
    widgets::ListItemProps p;
    QLabel* title = widgets::ListItem::titleText(texts.title);
    title->setObjectName(QStringLiteral("title"));
    p.title = title;
    // Title and icon share one widget here, and the stretch at its end keeps the icon against the
    // title instead of at the far edge. The leading slot then stays empty.
    if (texts.iconAfterTitle && !texts.icon.isEmpty()) {
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(title);
        row->addWidget(new LeadingIcon(texts.icon, texts.outlinedIcon, nullptr, 18), 0, Qt::AlignVCenter);
        row->addStretch(1);
        p.title = line;
    }
    if (!texts.subtitle.isEmpty()) {
        p.subtitle = widgets::ListItem::subtitleText(texts.subtitle);
        p.subtitle->setObjectName(QStringLiteral("subtitle"));
    }
    if (!texts.icon.isEmpty() && !texts.iconAfterTitle) {
        p.leading = new LeadingIcon(texts.icon, texts.outlinedIcon);
    }
    return p;
}

// A row that opens a page or a dialog, or runs an action, says so at its end.
QWidget* opensMark()
{
    auto* chevron = new LeadingIcon(QStringLiteral("chevron_right"));
    chevron->setObjectName(QStringLiteral("opens"));
    chevron->setColorRole(ui::ColorRole::onSurfaceVariant);
    return chevron;
}

// globalState may be null and is passed on as it is.
widgets::ListItem* make(const PageEnv& env, widgets::ListItemProps p)
{
    return new widgets::ListItem(std::move(p), env.globalState);
}

} // namespace

widgets::ListItem* switchRow(const PageEnv& env, const RowTexts& texts, bool value, std::function<void(bool)> onChanged)
{
    auto p = props(texts);
    p.delegate = widgets::SwitchDelegate{value, std::move(onChanged)};
    return make(env, std::move(p));
}

widgets::ListItem* inputRow(const PageEnv& env, const RowTexts& texts, widgets::InputDelegate delegate)
{
    auto p = props(texts);
    p.trailing = opensMark();
    p.delegate = std::move(delegate);
    return make(env, std::move(p));
}

widgets::ListItem* optionsRow(const PageEnv& env, const RowTexts& texts, widgets::OptionsDelegate delegate)
{
    auto p = props(texts);
    p.trailing = opensMark();
    p.delegate = std::move(delegate);
    return make(env, std::move(p));
}

widgets::ListItem* openRow(const PageEnv& env, const RowTexts& texts, widgets::OpenDelegate delegate)
{
    auto p = props(texts);
    p.trailing = opensMark();
    p.delegate = std::move(delegate);
    return make(env, std::move(p));
}

widgets::ListItem* tapRow(const PageEnv& env, const RowTexts& texts, std::function<void()> onTap)
{
    auto p = props(texts);
    p.trailing = opensMark();
    p.onTap = std::move(onTap);
    return make(env, std::move(p));
}

QWidget* listPage(const QList<QWidget*>& items, QWidget* parent)
{
    QScrollArea* list = widgets::generateListView(items, parent);
    return list;
}

} // namespace korvel::settings
