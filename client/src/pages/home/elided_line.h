#pragma once

#include <QLabel>

namespace korvel::home {

// One line that shows as much of its text as fits and ends in an ellipsis where it is cut; the whole text is its
// tooltip. With two lines allowed, a text too long for one breaks at its last space that leaves the first line
// whole, and only the second line can end in an ellipsis.
class ElidedLine : public QLabel {
public:
    ElidedLine(QString full, QWidget* parent, int lines = 1);

    const QString& fullText() const { return _full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _lines > 1; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList shownLines(int width) const;

    QString _full;
    int _lines;
};

} // namespace korvel::home
