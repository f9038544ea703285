#pragma once

// The rows of the settings pages. A SettingRow holds one ListItem made by its factory and makes it again only when
// a value it watches changes (by a selection of the record, so a change of another field leaves it alone). The
// factories below give the row forms the pages share; the leading icon follows the theme in force.

#include "app/global_state.h"
#include "state/container.h"
#include "ui/theme.h"
#include "widgets/list_item.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace korvel::actions {
class Actions;
}

namespace korvel::app {
class Application;
}

namespace korvel::settings {

// What a settings page is built with; none is owned. globalState may be null (then dialogs do not open), actions
// too (then what needs them is not offered).
struct PageEnv {
    state::Container* container = nullptr;
    app::GlobalState* globalState = nullptr;
    actions::Actions* actions = nullptr;
    // The paths and the network; null in tests (then imports and script files need their own).
    app::Application* application = nullptr;
};

class SettingRow : public QWidget {
    Q_OBJECT

public:
    // make builds the row's content (a ListItem, or an empty widget when the row is hidden).
    explicit SettingRow(std::function<QWidget*()> make, QWidget* parent = nullptr);

    // Rebuilds the content when select(value of entry) changes.
    template <class E, class S>
    SettingRow* watch(state::Container& container, const E& entry, S select)
    {
        using Selected = std::decay_t<decltype(select(container.read(entry)))>;
        auto last = std::make_shared<Selected>(select(container.read(entry)));
        container.changes(entry, this, [this, last, select](const typename E::Value& value) {
            Selected now = select(value);
            if (now == *last) {
                return;
            }
            *last = std::move(now);
            rebuild();
        });
        return this;
    }

    // Replaces the factory and rebuilds.
    void setFactory(std::function<QWidget*()> make);
    void rebuild();
    QWidget* content() const { return _content; }
    // The content as a row, or null when it is hidden.
    widgets::ListItem* item() const;

private:
    std::function<QWidget*()> _make;
    QVBoxLayout* _layout;
    QPointer<QWidget> _content;
};

// A Material icon (24 px unless given) in the on-surface-variant colour of the theme in force when painted.
class LeadingIcon : public QWidget {
    Q_OBJECT

public:
    explicit LeadingIcon(QString name, bool outlined = false, QWidget* parent = nullptr, int side = 24);
    QSize sizeHint() const override { return {_side, _side}; }
    const QString& iconName() const { return _name; }
    // On-surface-variant unless set (an icon on a coloured block takes the block's ink).
    ui::ColorRole colorRole() const { return _role; }
    void setColorRole(ui::ColorRole role);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _name;
    bool _outlined;
    int _side;
    ui::ColorRole _role = ui::ColorRole::onSurfaceVariant;
};

struct RowTexts {
    QString title;
    QString subtitle{};
    QString icon{};
    bool outlinedIcon = false;
    // The icon follows the title instead of leading the row (a lone icon in a list of rows without would shift
    // its text off the others' line).
    bool iconAfterTitle = false;
};

widgets::ListItem* switchRow(const PageEnv& env, const RowTexts& texts, bool value,
                             std::function<void(bool)> onChanged);
widgets::ListItem* inputRow(const PageEnv& env, const RowTexts& texts, widgets::InputDelegate delegate);
widgets::ListItem* optionsRow(const PageEnv& env, const RowTexts& texts, widgets::OptionsDelegate delegate);
widgets::ListItem* openRow(const PageEnv& env, const RowTexts& texts, widgets::OpenDelegate delegate);
// A plain row; no onTap makes it inert.
widgets::ListItem* tapRow(const PageEnv& env, const RowTexts& texts, std::function<void()> onTap);

// A switch row over one boolean view of a setting record: shows read(value), writes with write(container, on), and
// rebuilds only when read's answer changes.
template <class E, class Read, class Write>
SettingRow* switchSetting(const PageEnv& env, const E& entry, std::function<RowTexts()> texts, Read read, Write write)
{
    auto* row = new SettingRow([env, entry, texts, read, write] {
        const bool value = read(env.container->read(entry));
        return switchRow(env, texts(), value, [env, write](bool on) { write(*env.container, on); });
    });
    return row->watch(*env.container, entry, read);
}

// The widgets in one column, as the pages' lists are.
QWidget* listPage(const QList<QWidget*>& items, QWidget* parent = nullptr);

} // namespace korvel::settings
