#pragma once

// The one settings row of the client: a list tile (leading, title, subtitle, trailing) whose tap is chosen by a
// delegate: a plain tap, a switch, a radio button, a text input dialog, an options dialog, or opening a page
// (as a side sheet beside wide windows, as a page in the mobile view). Rows hold no state of their own: they show
// what they are given and report every change through their callbacks; the owner rebuilds or updates them.

#include "app/global_state.h"
#include "navigation/navigator.h"
#include "ui/theme.h"
#include "widgets/input_dialog.h"
#include "widgets/pressable.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QRadioButton;

namespace korvel::ui {
class Switch;
}

namespace korvel::widgets {

// The plain form: the row's own onTap.
struct Delegate {};

struct SwitchDelegate {
    bool value = false;
    std::function<void(bool)> onChanged{};
};

// The caller holds the radio group: selected tells whether the group's value is this row's; a tap on the row or
// on its radio runs onTap.
struct RadioDelegate {
    bool selected = false;
    std::function<void()> onTap{};
};

struct InputDelegate {
    QString title{};
    QString value{};
    std::optional<QString> suffixText{};
    // The entered text, the reset value, or none when the dialog was dismissed.
    std::function<void(std::optional<QString>)> onChanged{};
    Validator validator{};
    std::optional<int> maxLength{};
    std::optional<QString> resetValue{};
};

// Options by label; see optionsDelegate() for the typed form.
struct OptionsDelegate {
    QString title{};
    QStringList labels{};
    std::optional<int> current{};
    // The chosen index, none when the dialog was dismissed.
    std::function<void(std::optional<int>)> onChanged{};
};

template <class T>
OptionsDelegate optionsDelegate(QString title, const QList<T>& options, const std::optional<T>& value,
                                std::function<QString(const T&)> text, std::function<void(std::optional<T>)> onChanged)
{
    OptionsDelegate delegate{std::move(title), {}, std::nullopt, {}};
    for (int i = 0; i < options.size(); ++i) {
        delegate.labels << text(options[i]);
        if (!delegate.current && value && options[i] == *value) {
            delegate.current = i;
        }
    }
    delegate.onChanged = [options, onChanged = std::move(onChanged)](std::optional<int> index) {
        if (!onChanged) {
            return;
        }
        onChanged(index && *index >= 0 && *index < options.size() ? std::optional<T>(options[*index]) : std::nullopt);
    };
    return delegate;
}

struct OpenDelegate {
    // The side sheet's width for an editor page (a list, a map or a form of settings).
    static constexpr int kEditorMaxWidth = 400;

    // Builds the page to open, a child of parent.
    std::function<QWidget*(QWidget* parent)> page{};
    // Of the side sheet beside wide windows.
    int maxWidth = 360;
    bool blur = true;
    // What the page was closed with; none when dismissed.
    std::function<void(const navigation::RouteResult&)> onResult{};
};

// A label in a role of the type scale and a colour role of the theme in force at it, kept so across theme changes.
QLabel* styledLabel(const QString& text, ui::TextRole role, ui::ColorRole color, QWidget* parent = nullptr);

using ListDelegate =
    std::variant<Delegate, SwitchDelegate, RadioDelegate, InputDelegate, OptionsDelegate, OpenDelegate>;

struct ListItemProps {
    QWidget* leading = nullptr;
    QWidget* title = nullptr; // required
    QWidget* subtitle = nullptr;
    // 16 left and right unless given (the switch form: 16 left, 8 right).
    std::optional<QMargins> contentPadding;
    QWidget* trailing = nullptr;
    ListDelegate delegate = Delegate{};
    // Between leading and title; 16 unless given.
    std::optional<int> horizontalTitleGap;
    int minVerticalPadding = 12;
    std::optional<int> minTileHeight;
    // The plain form's tap; none: the row does not react.
    std::function<void()> onTap{};
};

class ListItem : public Pressable {
    Q_OBJECT

public:
    static constexpr int kDefaultTitleGap = 16;
    static constexpr int kOneLineHeight = 56;
    static constexpr int kTwoLineHeight = 72;

    // The input and options forms show their dialogs through state; the others may pass null.
    ListItem(ListItemProps props, app::GlobalState* state = nullptr, QWidget* parent = nullptr);

    // The title and subtitle texts in the row's styles.
    static QLabel* titleText(const QString& text, QWidget* parent = nullptr);
    static QLabel* subtitleText(const QString& text, QWidget* parent = nullptr);

    const ListDelegate& delegate() const { return _props.delegate; }
    // Whether a tap on the row does anything.
    bool isTappable() const override;
    // What a tap on the row (outside its trailing controls) does.
    void tap() override;

    QWidget* leadingView() const { return _leading; }
    QWidget* titleView() const { return _props.title; }
    QWidget* subtitleView() const { return _props.subtitle; }
    QWidget* trailingView() const { return _trailing; }
    ui::Switch* switchControl() const { return _switch; }
    QRadioButton* radioControl() const { return _radio; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int minHeight() const;
    QCoro::Task<> openInput(InputDelegate delegate);
    QCoro::Task<> openOptions(OptionsDelegate delegate);
    QCoro::Task<> openPage(OpenDelegate delegate);

    ListItemProps _props;
    app::GlobalState* _state; // not owned
    QWidget* _leading = nullptr;
    QWidget* _trailing = nullptr;
    ui::Switch* _switch = nullptr;
    QRadioButton* _radio = nullptr;
};

} // namespace korvel::widgets
