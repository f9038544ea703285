/*
 * Draws a dimmed layer with a centred card over the pages and reports taps on the dimmed part. The
 * scope stacks the pages and the overlay and ties them to the controller: its flag shows or hides
 * the overlay, and a tap goes back to it as a dismissal. The overlay never hides itself, so the
 * flag and the widget stay in step.
 */
#include "pages/home/home_loading_overlay.h"

#include "l10n/app_localizations.h"
#include "pages/home/home_loader_controller.h"
#include "ui/progress.h"
#include "ui/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace korvel::home {

namespace {

// The surface-coloured card, corner radius 16, padding 20.
class OverlayCard : public QWidget {
public:
    explicit OverlayCard(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("homeLoadingCard"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(16);
        layout->addWidget(new ui::CircularProgress(this), 0, Qt::AlignHCenter);
        auto* text = new QLabel(l10n::currentAppLocalizations().checkingSubscription(), this);
        QFont font = text->font();
        font.setPixelSize(16);
        font.setBold(true);
        text->setFont(font);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(16);
        shadow->setOffset(0, 4);
        shadow->setColor(QColor(0, 0, 0, 70));
        // The widget takes ownership of the effect, which draws the shadow outside the card's own
        // rectangle.
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::Theme::of(this).color(ui::ColorRole::surface));
        painter.drawRoundedRect(rect(), 16, 16);
    }
    // A tap on the card does nothing.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // Press and release are both accepted so that neither travels up to the overlay, where it
    // would enter the dismissal check.
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

HomeLoadingOverlay::HomeLoadingOverlay(QWidget* parent) : QWidget(parent), _card(new OverlayCard(this))
{
    setObjectName(QStringLiteral("homeLoadingOverlay"));
    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below keep the card in the vertical middle.
    layout->addStretch(1);
    layout->addWidget(_card, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void HomeLoadingOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An alpha of 77 out of 255 is about 30 percent black.
    painter.fillRect(rect(), QColor(0, 0, 0, 77));
}

void HomeLoadingOverlay::mousePressEvent(QMouseEvent* event)
{
    // The event position and the card's geometry are both in the overlay's coordinates, so they
    // compare directly.
    _pressedOutside = !_card->geometry().contains(event->position().toPoint());
    event->accept();
}

void HomeLoadingOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    const bool outside = !_card->geometry().contains(event->position().toPoint());
    // Both ends of the tap must lie outside the card: a press on the dimmed area that is dragged
    // onto the card and released there dismisses nothing.
    if (_pressedOutside && outside) {
        emit dismissRequested();
    }
    _pressedOutside = false;
    event->accept();
}

HomeLoadingScope::HomeLoadingScope(QWidget* pages, HomeLoaderController& controller, QWidget* parent)
    : QWidget(parent), _pages(pages), _overlay(new HomeLoadingOverlay(this))
{
    setObjectName(QStringLiteral("homeLoadingScope"));
    _pages->setParent(this);
    // Reparenting puts the pages on top of the overlay made earlier, so the overlay has to be
    // raised again.
    _overlay->raise();
    // The signal reports only changes, so the flag's present value is read once here.
    _overlay->setVisible(controller.overlay());
    connect(&controller, &HomeLoaderController::overlayChanged, _overlay, &QWidget::setVisible);
    connect(_overlay, &HomeLoadingOverlay::dismissRequested, &controller, &HomeLoaderController::dismissOverlay);
}

void HomeLoadingScope::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the two children; both get the full rectangle by hand so that they
    // overlap.
    _pages->setGeometry(rect());
    _overlay->setGeometry(rect());
}

} // namespace korvel::home
