#pragma once

// The pressable card of the whole interface (CommonCard): filled or plain (outlined), with an optional header
// (InfoHeader of an Info), a selected and an error state and a selection mark over the content while selected.
// SelectIcon is the round check mark used as that mark; SettingTextCard a plain card holding one text.

#include "ui/theme.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMargins>
#include <QPointer>

#include <optional>

class QLabel;

namespace korvel::ui {
class AnimationController;
}

namespace korvel::widgets {

enum class CommonCardType { plain, filled };

// A card's header: a label and an icon (a Material icon name).
struct Info {
    QString label;
    QString icon;
};

// The card's colours in the theme, per state; active means hovered, focused or pressed.
QColor cardBackground(const ui::Theme& theme, CommonCardType type, bool selected);
QColor cardForeground(const ui::Theme& theme, bool selected, bool error);
QColor cardIconColor(const ui::Theme& theme, bool error);
// The border (width 1), none when the card has none in that state.
std::optional<QColor> cardBorder(const ui::Theme& theme, CommonCardType type, bool selected, bool error, bool active);

// The one selected state of what a user picks among cards and tiles drawn outside CommonCard (options, methods):
// the plain card's selected colours with a border that stands out, unselected a quiet outline on no fill.
struct SelectionLook {
    QColor fill;
    QColor border;
    int borderWidth = 1;
    QColor text;  // the label's colour
    QColor quiet; // a secondary line's colour
};
SelectionLook selectionLook(const ui::Theme& theme, bool selected);

// 16 on every side, shrunk (never grown) with the text scale.
QMargins baseInfoEdgeInsets();

// The icon and label of an Info on the left (the label on one line, cut with an ellipsis, with its full text as a
// tooltip when cut), the actions on the right. With actions the vertical padding shrinks by 8 (scaled).
class InfoHeader : public QWidget {
    Q_OBJECT

public:
    InfoHeader(const Info& info, QList<QWidget*> actions = {}, std::optional<QMargins> padding = {},
               QWidget* parent = nullptr);
    QMargins padding() const;
    QLabel* label() const { return _label; }

private:
    QLabel* _label;
};

// A circle in inverse-primary with a check mark of 16 and padding 4; colour changes take 200 ms.
class SelectIcon : public QWidget {
    Q_OBJECT

public:
    explicit SelectIcon(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor _shown;
    QColor _from;
    ui::AnimationController* _fade; // child
};

struct CommonCardOptions {
    CommonCardType type = CommonCardType::plain;
    bool enterAnimation = false;
    bool selected = false;
    bool error = false;
    QMargins padding;
    std::optional<Info> info;
    double radius = 14;
};

class CommonCard : public QAbstractButton {
    Q_OBJECT

public:
    // Without onPressed the card is disabled. The card owns content and selectionOverlay (shown over the content
    // while selected).
    CommonCard(QWidget* content, const CommonCardOptions& options, std::function<void()> onPressed = {},
               QWidget* selectionOverlay = nullptr, QWidget* parent = nullptr);

    const CommonCardOptions& options() const { return _options; }
    bool isSelected() const { return _options.selected; }
    void setSelected(bool selected);
    void setError(bool error);
    void setOnPressed(std::function<void()> onPressed);
    QWidget* content() const { return _content; }
    QWidget* selectionOverlay() const { return _overlay; }
    // The colours in the current state.
    QColor backgroundColor() const;
    std::optional<QColor> borderColor() const;
    bool isActive() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();
    void placeOverlay();

    CommonCardOptions _options;
    std::function<void()> _onPressed;
    QWidget* _body;                  // child: header and content
    QWidget* _content;               // in _body
    InfoHeader* _header = nullptr;   // in _body, when the options carry an info
    QPointer<QWidget> _overlay;      // child
    ui::AnimationController* _enter; // child, or none without the entrance
    bool _entered = false;
};

// A plain card holding one text (body medium, padding 12).
class SettingTextCard : public CommonCard {
    Q_OBJECT

public:
    SettingTextCard(const QString& text, bool selected, std::function<void()> onPressed, QWidget* parent = nullptr);
};

} // namespace korvel::widgets
