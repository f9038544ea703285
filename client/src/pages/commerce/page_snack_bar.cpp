/*
 * Shows one message at a time over the lower part of a page. showMessage() sets colours, text and
 * buttons, then starts a timer if there is no action, and place() works out the geometry from that
 * content. Timer, close button and action button all end in dismiss(), which clears the state for
 * the next message. An event filter on the page calls place() again when the page is resized.
 */
#include "pages/commerce/page_snack_bar.h"

#include "assets/assets.h"
#include "pages/commerce/commerce_labels.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace korvel::commerce {
namespace {

// Fixed grounds for error and success, the same in every theme; white ink goes with both.
const QColor kErrorGround(0xD3, 0x2F, 0x2F);
const QColor kSuccessGround(0x38, 0x8E, 0x3C);

} // namespace

PageSnackBar::PageSnackBar(QWidget* page, Clock& clock) : QFrame(page), _clock(clock)
{
    setObjectName(QStringLiteral("pageSnackBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(8);
    _text = textLabel({}, this, ui::TextRole::bodyMedium, Qt::white);
    _text->setObjectName(QStringLiteral("snackText"));
    row->addWidget(_text, 1);
    _action = new QPushButton(this);
    _action->setObjectName(QStringLiteral("snackAction"));
    _action->setFlat(true);
    _action->setCursor(Qt::PointingHandCursor);
    row->addWidget(_action);
    _close = new QPushButton(this);
    _close->setObjectName(QStringLiteral("snackClose"));
    _close->setFlat(true);
    _close->setFixedSize(32, 32);
    _close->setCursor(Qt::PointingHandCursor);
    row->addWidget(_close);
    connect(_action, &QPushButton::clicked, this, [this] {
        // Closed first: the action may open something over the page.
        const std::function<void()> action = _onAction;
        // Empties _onAction, which is why the action was copied first. The action may then show a
        // new message with an action of its own.
        dismiss();
        if (action) {
            action();
        }
    });
    connect(_close, &QPushButton::clicked, this, &PageSnackBar::dismiss);
    page->installEventFilter(this);
    hide();
}

PageSnackBar::~PageSnackBar() = default;

QString PageSnackBar::text() const { return _text->text(); }

// Replaces everything the previous message set, its action included. An empty actionText means no
// action button, even if a function is given.
void PageSnackBar::showMessage(const QString& text, SnackTone tone, qint64 durationMs, const QString& actionText,
                               std::function<void()> action)
{
    const ui::Theme& theme = ui::Theme::of(this);
    _tone = tone;
    const QColor ground = tone == SnackTone::error     ? kErrorGround
                          : tone == SnackTone::success ? kSuccessGround
                                                       : theme.inverseSurface();
    const QColor ink = tone == SnackTone::normal ? theme.onInverseSurface() : QColor(Qt::white);
    setStyleSheet(QStringLiteral("QFrame#pageSnackBar { background: %1; border-radius: 8px; }"
                                 "QPushButton { color: %2; background: transparent; border: none; font-weight: 600; "
                                 "padding: 4px 8px; }")
                      .arg(ground.name(), ink.name()));
    _text->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(ink.name()));
    _text->setText(text);
    _onAction = std::move(action);
    _action->setText(actionText);
    _action->setVisible(!actionText.isEmpty());
    _close->setIcon(assets::icon(QStringLiteral("close"), ink));
    // Without an action the message goes by itself, so it needs no close button.
    _close->setVisible(!actionText.isEmpty());
    // Let go first, so that the old time does not end the new message: with the default, a second
    // message at 3 s closes at 7 s, not at 4 s.
    _timer.reset();
    if (actionText.isEmpty()) {
        const QPointer self(this);
        _timer = _clock.schedule(durationMs > 0 ? durationMs : kDefaultMs, [self] {
            if (self) {
                self->dismiss();
            }
        });
    }
    // Placed only now, because the height depends on the text and on which buttons are visible.
    place();
    show();
    raise();
}

// Can be called when nothing is shown. Clearing the action also releases whatever it captured.
void PageSnackBar::dismiss()
{
    _timer.reset();
    _onAction = {};
    hide();
}

// Only watches: the event goes on to the page as usual.
bool PageSnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QFrame::eventFilter(watched, event);
}

// The width leaves kMargin on both sides and stops at 560: a page of 400 gives 368, one of 1000
// gives 560 starting at x 220.
void PageSnackBar::place()
{
    QWidget* page = parentWidget();
    if (!page) {
        return;
    }
    const int width = std::max(0, std::min(page->width() - 2 * kMargin, 560));
    // heightForWidth() is not positive when the layout has no height that depends on width; the
    // size hint then serves.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    // Ends 8 above the control if that is visible, else kMargin above the page's lower edge. The
    // control must lie inside the page for mapTo() to work.
    const int bottom =
        _above && _above->isVisible() ? _above->mapTo(page, QPoint(0, 0)).y() - 8 : page->height() - kMargin;
    setGeometry((page->width() - width) / 2, bottom - height, width, height);
}

} // namespace korvel::commerce
