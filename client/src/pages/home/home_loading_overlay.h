#pragma once

// The loading overlay of the home screen while the subscription loads: the page area dimmed, a card with a
// spinner and "Getting line..."; a tap on the dimmed area (not on the card) asks to dismiss it.

#include <QWidget>

namespace korvel::home {

class HomeLoaderController;

class HomeLoadingOverlay : public QWidget {
    Q_OBJECT

public:
    explicit HomeLoadingOverlay(QWidget* parent = nullptr);

    QWidget* card() const { return _card; }

signals:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* _card; // child
    bool _pressedOutside = false;
};

// The pages with the overlay above them, shown while controller says so; follows the pages' size.
class HomeLoadingScope : public QWidget {
    Q_OBJECT

public:
    // Takes pages as a child; controller outlives the scope.
    HomeLoadingScope(QWidget* pages, HomeLoaderController& controller, QWidget* parent = nullptr);

    HomeLoadingOverlay* overlay() const { return _overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _pages;              // child
    HomeLoadingOverlay* _overlay; // child
};

} // namespace korvel::home
