#pragma once

#include <QLabel>

namespace korvel::home {

// One line that shows as much of its text as fits and ends in an ellipsis where it is cut; the whole text is its
// tooltip.
class ElidedLine : public QLabel {
public:
    ElidedLine(QString full, QWidget* parent);

    const QString& fullText() const { return _full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _full;
};

} // namespace korvel::home
