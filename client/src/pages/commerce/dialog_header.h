#pragma once

// The band across the top of a commerce dialog: an icon and the title on a fill that runs to the card's edges,
// rounded only where the card is. Its dialog is an EdgeToEdgeDialog, so the card gives it no padding.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace korvel::commerce {

class DialogHeader : public QWidget {
    Q_OBJECT

public:
    // The fill and its ink, asked again at every theme change.
    struct Colours {
        QColor fill;
        QColor ink;
    };

    DialogHeader(const QString& icon, const QString& title, std::function<Colours()> colours,
                 QWidget* parent = nullptr);

    QLabel* titleLabel() const { return _title; }
    Colours colours() const { return _colours(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QString _iconName;
    std::function<Colours()> _colours;
    QLabel* _icon;  // child
    QLabel* _title; // child
};

} // namespace korvel::commerce
