#pragma once

// The script editor's find panel: the find input with its case and regular-expression toggles, the match label,
// previous and next, and close. Empty (0 high) while no find is active; otherwise one row on the desktop and two
// lines in the mobile layout (label and buttons first, the input below). It only binds: the editor page runs the
// find and hands back the label.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace korvel::code_editor {

class FindPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMarginBelow = 8;
    static constexpr int kDesktopHeight = 56 + kMarginBelow;
    static constexpr int kMobileHeight = 112 + kMarginBelow;
    static constexpr int kInputMaxWidth = 360;
    static constexpr int kMaxLength = 256;

    explicit FindPanel(QWidget* parent = nullptr);

    bool isActive() const { return _active; }
    // Shows or empties the panel.
    void setActive(bool active);
    bool isMobile() const { return _mobile; }
    void setMobile(bool mobile);
    // The height the panel asks for: 0 while inactive.
    int panelHeight() const;
    // The match label and whether the arrows (and Enter) may move.
    void setResult(const QString& label, bool hasResult);

    QLineEdit* input() const { return _input; }
    QLabel* label() const { return _label; }
    QToolButton* previousButton() const { return _previous; }
    QToolButton* nextButton() const { return _next; }
    QToolButton* closeButton() const { return _close; }
    QToolButton* caseToggle() const { return _caseToggle; }
    QToolButton* regexToggle() const { return _regexToggle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void queryChanged();
    void nextRequested();
    void previousRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void arrange();
    void restyle();

    bool _active = false;
    bool _mobile = false;
    bool _hasResult = false;
    QVBoxLayout* _column;
    QHBoxLayout* _first;
    QHBoxLayout* _second;
    QLineEdit* _input;
    QLabel* _label;
    QToolButton* _previous;
    QToolButton* _next;
    QToolButton* _close;
    QToolButton* _caseToggle;
    QToolButton* _regexToggle;
};

} // namespace korvel::code_editor
