#pragma once

// The one dialog frame of the client (title, a scrolling content box that follows the window's size, actions),
// the round check box of selectable rows, and the dialog that picks one value of a list. Dialogs are shown
// through GlobalState::showCommonDialog and hand back their result when they finish.

#include "app/global_state.h"
#include "app/message_dialog.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace korvel::widgets {

class ListItem;

class CommonDialog : public app::TitledDialog {
    Q_OBJECT

public:
    // How far the content box keeps from the window's edges, and its largest size.
    static constexpr int kViewGap = 40;
    static constexpr int kMaxContentWidth = 300;
    static constexpr int kMaxContentHeight = 500;

    // The content box for a window content size: exactly min(width - 40, 300) wide and at most
    // min(height - 40, 500) high, never below 0.
    static QSize contentBox(QSize view);

    // Takes ownership of content and actions; without content an empty one with a vertical layout is made.
    CommonDialog(const QString& title, QWidget* content, const QList<QWidget*>& actions = {},
                 std::optional<QMargins> contentPadding = std::nullopt, QWidget* parent = nullptr);

    QWidget* content() const { return _content; }
    QLabel* titleLabel() const override { return _title; }
    // Replaces the buttons at the bottom (right-aligned, in order); takes ownership.
    void setActions(const QList<QWidget*>& actions);
    const QList<QWidget*>& actions() const { return _actions; }
    QScrollArea* scrollArea() const { return _scroll; }
    // The size of the window the dialog is shown in (its own size before it is shown anywhere).
    QSize viewSize() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitContent();

    QLabel* _title;       // child
    QWidget* _content;    // child of the scroll area
    QScrollArea* _scroll; // child
    QWidget* _actionRow;  // child
    QList<QWidget*> _actions;
    QPointer<QWidget> _watchedWindow;
};

// A check box drawn as a circle that shows the value it is given; a click asks onChanged for the other value
// instead of changing itself. Without onChanged it is disabled.
class CommonCheckBox : public QCheckBox {
    Q_OBJECT

public:
    CommonCheckBox(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const { return isChecked(); }
    void setOnChanged(std::function<void(bool)> onChanged);

protected:
    void nextCheckState() override;

private:
    std::function<void(bool)> _onChanged;
};

// Picks one of a list of labels: one radio row per label, the current one checked and scrolled to the top of the
// list when it opens; choosing a row finishes the dialog with its index.
class OptionsDialog : public CommonDialog {
    Q_OBJECT

public:
    OptionsDialog(const QString& title, const QStringList& labels, std::optional<int> current,
                  QWidget* parent = nullptr);

    std::optional<int> current() const { return _current; }
    // The row of an option, in list order.
    const QList<ListItem*>& rows() const { return _rows; }
    // Finishes with the option at index.
    void choose(int index);

signals:
    void chosen(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scrollToCurrent();

    std::optional<int> _current;
    QList<ListItem*> _rows;
    bool _scrolled = false;
};

// Shows an OptionsDialog over context (the root window when null); the chosen index, none when dismissed.
QCoro::Task<std::optional<int>> showOptionsDialog(app::GlobalState& state, QString title, QStringList labels,
                                                  std::optional<int> current, QWidget* context = nullptr);

// The typed form: options labelled by text; the chosen option, none when dismissed. A current value not in the
// list selects nothing.
template <class T>
QCoro::Task<std::optional<T>> showOptionsDialog(app::GlobalState& state, QString title, QList<T> options,
                                                std::optional<T> current, std::function<QString(const T&)> text,
                                                QWidget* context = nullptr)
{
    QStringList labels;
    std::optional<int> index;
    for (int i = 0; i < options.size(); ++i) {
        labels << text(options[i]);
        if (!index && current && options[i] == *current) {
            index = i;
        }
    }
    QCoro::Task<std::optional<int>> shown = showOptionsDialog(state, title, labels, index, context);
    const std::optional<int> chosen = co_await shown;
    if (!chosen || *chosen < 0 || *chosen >= options.size()) {
        co_return std::nullopt;
    }
    const T value = options[*chosen];
    co_return value;
}

} // namespace korvel::widgets
