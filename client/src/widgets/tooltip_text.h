#pragma once

// A one-line label that shows its full text as a tooltip (above the text) only while the text does not fit its
// width; measured with the theme's text measure at the current text scale, again on every width change.

#include <QLabel>

namespace korvel::widgets {

class TooltipText : public QLabel {
    Q_OBJECT

public:
    explicit TooltipText(const QString& text, QWidget* parent = nullptr);
    // The width the text needs in the label's font.
    double measuredWidth() const;
    bool hasTooltip() const { return _cut; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void check();

    bool _cut = false;
};

} // namespace korvel::widgets
