#pragma once

// A list view whose hovered row moves to the one under the pointer once a scroll settles, not on every step of it:
// the view paints every row between the exposed band and the hovered ones, so a tint that followed the moving
// content under a still pointer repainted the whole viewport each frame.

#include <QListView>

class QTimer;

namespace korvel::widgets {

class SettledHoverListView : public QListView {
    Q_OBJECT

public:
    // How long the scroll bar stays still before the hover follows the pointer again.
    static constexpr int kSettleMs = 120;

    explicit SettledHoverListView(QWidget* parent = nullptr);

    // Whether a hover update waits for the scroll to settle.
    bool hoverPending() const;

protected:
    void verticalScrollbarValueChanged(int value) override;
    void horizontalScrollbarValueChanged(int value) override;

private:
    void scrolled();
    void settle();

    QTimer* _settle; // child
};

} // namespace korvel::widgets
