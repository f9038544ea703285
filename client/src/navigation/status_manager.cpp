/*
 * Shows short messages one at a time on a card at the host's top right. message() queues a
 * message, and process() puts the next one up when none is showing and starts its timer. The timer
 * or cancel() leads to remove(), which clears the message and calls process() again, so the queue
 * empties by itself. render() brings the card in line with shown() and then emits shownChanged,
 * which also switches the Escape shortcut on and off. The error tone is not part of the message
 * but kept by id in _errors.
 */
#include "navigation/status_manager.h"

#include "navigation/overlay_colors.h"
#include "util/common_print.h"
#include "util/utils.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>

namespace korvel::navigation {
namespace {

constexpr qreal kRadius = 14;
constexpr int kSwipeDistance = 80;

// At most three lines of text; the last one cut with an ellipsis.
class MessageText : public QWidget {
public:
    // Drawn on the error colour.
    bool onError = false;

    explicit MessageText(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setFont(overlayFont(this, OverlayText::message));
    }

    void setText(const QString& text)
    {
        _text = text;
        updateGeometry();
        update();
    }
    const QString& text() const { return _text; }
    bool hasHeightForWidth() const override { return true; }
    // Counts the same lines() that painting draws, so the height asked for fits the text shown at
    // that width.
    int heightForWidth(int width) const override { return static_cast<int>(lines(width).size()) * lineHeight(); }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_text) + 1, lineHeight()}; }

    // The lines as drawn at width.
    QStringList lines(int width) const
    {
        QStringList out;
        QTextLayout layout(_text, font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the next createLine(), which starts where this line
            // ended.
            line.setLineWidth(width);
            // Once only the last allowed line is left, it takes all the remaining text and not
            // just its own wrapped part; otherwise elidedText() would have nothing to cut.
            // simplified() turns line breaks in that rest into spaces, so it stays on one line. A
            // text that would wrap to five lines shows two whole ones and a third starting at the
            // third line's first character.
            if (out.size() == StatusManager::kMaxLines - 1) {
                out << fontMetrics().elidedText(_text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            // Trimmed because a wrapped line keeps the space it was broken at.
            out << _text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        QPainter painter(this);
        const OverlayColors colors = overlayColors(this);
        painter.setPen(onError ? colors.onErrorContainer : colors.onInverseSurface);
        const QStringList shown = lines(width());
        // Centred in the height the card's minimum gives a single line.
        int y = std::max(0, (height() - static_cast<int>(shown.size()) * lineHeight()) / 2);
        for (const QString& line : shown) {
            painter.drawText(QRect(0, y, width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight();
        }
    }

private:
    int lineHeight() const { return fontMetrics().lineSpacing(); }
    QString _text;
};

// The error mark before an error's text: a filled circle with an exclamation mark.
class ErrorIcon : public QWidget {
public:
    explicit ErrorIcon(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OverlayColors colors = overlayColors(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.error);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setBrush(colors.onError);
        // The mark is laid out for the fixed 20 by 20 size: bar and dot are both 2 wide from x =
        // 9, so they centre on 10, the middle of the circle. Another size needs new numbers here.
        painter.drawRoundedRect(QRectF(9, 5, 2, 7), 1, 1);
        painter.drawEllipse(QRectF(9, 13.5, 2, 2));
    }
};

// The card's body never takes a click: the page beneath keeps its clicks. Only the action button, a sibling
// laid over the card's slot for it, takes them.
class MessageCard : public QWidget {
public:
    // The button must have the same parent as the card, since placeAction() sets its geometry in
    // that parent's coordinates.
    MessageCard(QWidget* parent, QPushButton* button) : QWidget(parent), action(button)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QHBoxLayout(this);
        // Around the painted body, which leaves 2 at the sides, 1 above and 4 below for the shadow.
        layout->setContentsMargins(18, 11, 18, 14);
        layout->setSpacing(16);
        icon = new ErrorIcon(this);
        icon->setObjectName(QStringLiteral("errorIcon"));
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        text = new MessageText(this);
        text->setObjectName(QStringLiteral("text"));
        layout->addWidget(text, 1);
        slot = new QWidget(this);
        layout->addWidget(slot);
    }

    // Keeps the slot the size of the button it stands for.
    void setAction(const QString& label)
    {
        action->setText(label);
        action->setVisible(!label.isNull());
        // Measured after setText(), as the hint depends on the label. The slot holds the room in
        // the layout, so the text wraps beside the button and not beneath it.
        slot->setFixedSize(action->sizeHint());
        slot->setVisible(!label.isNull());
    }
    // Puts the button over its slot once the card has its geometry.
    void placeAction()
    {
        // The layout may still be waiting for its turn in the event loop after a change of text or
        // label; activating it now gives the slot its final place before it is read.
        layout()->activate();
        action->setGeometry(QRect(slot->mapTo(parentWidget(), QPoint(0, 0)), slot->size()));
        action->raise();
    }

    MessageText* text;
    ErrorIcon* icon;
    QWidget* slot;
    QPushButton* action;
    // Read only when painting, so a change needs an update() to show.
    app::MessageTone tone = app::MessageTone::normal;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect()).adjusted(2, 1, -2, -4);
        // A soft shadow under the card stands for its elevation.
        for (int i = 4; i >= 1; --i) {
            // Four faint layers, each with alpha 10. The one for i = 4 lies 3 lower than the body
            // with corners of 18, the one for i = 1 lies 0.75 lower with corners of 15. They
            // overlap less and less towards the bottom, so the shade fades out, and the lowest
            // still fits in the 4 left free below the body.
            QPainterPath shadow;
            shadow.addRoundedRect(body.translated(0, i * 0.75), kRadius + i, kRadius + i);
            painter.fillPath(shadow, QColor(0, 0, 0, 10));
        }
        QPainterPath shape;
        shape.addRoundedRect(body, kRadius, kRadius);
        const OverlayColors colors = overlayColors(this);
        // The inverse surface: a card in the page's own surface colour hardly stood out from the page.
        painter.fillPath(shape, tone == app::MessageTone::error ? colors.errorContainer : colors.inverseSurface);
    }
};

} // namespace

StatusManager::StatusManager(QWidget* host, Clock& clock) : QObject(host), _host(host), _clock(clock)
{
    host->installEventFilter(this);
    // The keyboard's swipe: Escape dismisses the message on show before it goes back a page.
    _dismissKey = new QShortcut(QKeySequence(Qt::Key_Escape), host);
    // Off until a message is up: an enabled shortcut would take Escape from the page with nothing
    // to dismiss.
    _dismissKey->setEnabled(false);
    connect(_dismissKey, &QShortcut::activated, this, [this] {
        if (const std::optional<CommonMessage> current = shown()) {
            cancel(current->id);
        }
    });
    connect(this, &StatusManager::shownChanged, this, [this] { _dismissKey->setEnabled(shown().has_value()); });
}

StatusManager::~StatusManager()
{
    _timers.clear();
    _pending.clear();
    _errors.clear();
}

void StatusManager::message(const QString& text, const std::optional<MessageActionState>& action, app::MessageTone tone)
{
    CommonMessage message;
    message.id = utils::uuidV4();
    message.text = text;
    message.duration = std::chrono::milliseconds(kMessageMs);
    message.actionState = action;
    if (tone == app::MessageTone::error) {
        // Marked before process(), which may render the message at once and look up its tone by
        // this id.
        _errors.insert(message.id);
    }
    _pending.push_back(std::move(message));
    CommonPrint::log(QStringLiteral("message: ") + text);
    process();
}

// Does nothing while a message is up or the queue is empty, so it can be called after any change.
// _showing keeps _visible at one message at most.
void StatusManager::process()
{
    if (_showing || _pending.empty()) {
        return;
    }
    _showing = true;
    CommonMessage next = std::move(_pending.front());
    _pending.pop_front();
    // The id and duration are read before the message is moved into _visible.
    const QString id = next.id;
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(next.duration).count();
    _visible.append(std::move(next));
    // The time counts from being shown, not from being queued: of two messages sent together, the
    // second gets its full time after the first has gone. An id in _timers also marks the message
    // as the one on show, which cancel() relies on.
    _timers.insert(id, std::shared_ptr<TimerHandle>(_clock.schedule(ms, [this, id] { remove(id); })));
    render();
}

// Meant for the message on show only, since it clears _showing whatever the id; for a queued one,
// that would let process() put up a second message beside the first. cancel() checks for this.
void StatusManager::remove(const QString& id)
{
    if (std::shared_ptr<TimerHandle> timer = _timers.take(id)) {
        timer->cancel();
    }
    _visible.removeIf([&](const CommonMessage& m) { return m.id == id; });
    _errors.remove(id);
    // Cleared before process(), which would otherwise return at once and leave the queue standing.
    _showing = false;
    // Renders the empty state first, so listeners hear shownChanged once for the message leaving
    // and again if process() brings up the next.
    render();
    process();
}

// Takes a message out whether it is waiting or on show; an unknown id changes nothing.
void StatusManager::cancel(const QString& id)
{
    std::erase_if(_pending, [&](const CommonMessage& m) { return m.id == id; });
    if (_timers.contains(id)) {
        remove(id);
    } else {
        // A waiting message has no timer, so only its error mark is left to drop; remove() does
        // this itself for the one on show.
        _errors.remove(id);
    }
}

// Returns a copy, so a caller can go on using the message after cancelling it.
std::optional<CommonMessage> StatusManager::shown() const
{
    if (_visible.isEmpty()) {
        return std::nullopt;
    }
    return _visible.last();
}

app::MessageTone StatusManager::shownTone() const
{
    const std::optional<CommonMessage> current = shown();
    return current && _errors.contains(current->id) ? app::MessageTone::error : app::MessageTone::normal;
}

// The card and its button are made for the first message and reused for later ones. Text, tone and
// action must be set before place(), because the card's height follows from them.
void StatusManager::render()
{
    if (!_host) {
        return;
    }
    const std::optional<CommonMessage> current = shown();
    if (!current) {
        if (_card) {
            _card->hide();
            // Hidden separately, as the button is the card's sibling and does not disappear with
            // it.
            _action->hide();
        }
        emit shownChanged();
        return;
    }
    if (!_card) {
        auto* button = new QPushButton(_host);
        button->setObjectName(QStringLiteral("action"));
        button->hide();
        _action = button;
        _card = new MessageCard(_host, button);
        _card->installEventFilter(this);
        auto* card = static_cast<MessageCard*>(_card.data());
        connect(card->action, &QPushButton::clicked, this, [this] {
            const std::optional<CommonMessage> pressed = shown();
            if (!pressed) {
                return;
            }
            // Cancelled before the action runs: by then the message is gone and the next one may
            // already be up. The copy in pressed keeps the action alive meanwhile.
            cancel(pressed->id);
            if (pressed->actionState && pressed->actionState->action) {
                pressed->actionState->action();
            }
        });
    }
    auto* card = static_cast<MessageCard*>(_card.data());
    card->tone = shownTone();
    card->text->onError = card->tone == app::MessageTone::error;
    // A hidden icon takes no room in the layout, so a normal message's text starts at the card's
    // left margin.
    card->icon->setVisible(card->text->onError);
    card->text->setText(current->text);
    card->update();
    // A null label hides the button; an action's label is never null.
    card->setAction(current->actionState ? current->actionState->actionText : QString());
    card->show();
    place();
    card->raise();
    emit shownChanged();
}

// Null until the first message has been shown; after that the icon exists even for normal
// messages, only hidden.
QWidget* StatusManager::errorIcon() const { return _card ? static_cast<MessageCard*>(_card.data())->icon : nullptr; }

// A negative offset counts as 0. The value is kept even when there is no card yet, and the first
// place() uses it.
void StatusManager::setTopOffset(int offset)
{
    _topOffset = std::max(0, offset);
    place();
}

void StatusManager::place()
{
    if (!_card || !_host) {
        return;
    }
    // Leaves kMargin free on both sides, up to kMaxWidth; a host narrower than the two margins
    // gives 0 and not a negative width.
    const int width = std::min(kMaxWidth, std::max(0, _host->width() - 2 * kMargin));
    // The height comes from the card's layout. Three lines at a line spacing of 20 take 60, and
    // the margins of 11 and 14 make it 85, unless the button is taller than the text or kMinHeight
    // is more.
    const int height = std::max(kMinHeight, _card->heightForWidth(width));
    _card->setGeometry(_host->width() - kMargin - width, _topOffset + kTopGap, width, height);
    static_cast<MessageCard*>(_card.data())->placeAction();
}

bool StatusManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _host && event->type() == QEvent::Resize) {
        // No layout of the host holds the card, so its width and its distance from the right edge
        // are worked out again on each resize.
        place();
    } else if (watched == _host && event->type() == QEvent::ChildAdded && _card) {
        // Widgets added later (routes, overlays) must not cover the card.
        _card->raise();
        if (_action) {
            _action->raise();
        }
    } else if (watched == _card) {
        if (event->type() == QEvent::MouseButtonPress) {
            _pressX = static_cast<QMouseEvent*>(event)->position().toPoint().x();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const int moved = static_cast<QMouseEvent*>(event)->position().toPoint().x() - _pressX;
            if (std::abs(moved) >= kSwipeDistance) {
                if (const std::optional<CommonMessage> current = shown()) {
                    cancel(current->id);
                }
            }
        }
    }
    // The filter only watches: the base class returns false, so the event still reaches its
    // widget.
    return QObject::eventFilter(watched, event);
}

} // namespace korvel::navigation
