/*
 * Draws one ticket from its controller's state and sends what the user does back to it. Buttons,
 * Enter and the pull gesture start controller coroutines; the changed() signal leads to render(),
 * which builds the conversation afresh but keeps the reply bar, so typed text survives a poll. The
 * frame around both is replaced only when the Close action appears or disappears. The constructor
 * makes the reply bar, the connections and the outer layout first, because render() and the first
 * load rely on them.
 */
#include "pages/support/ticket_detail_page.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "pages/support/support_texts.h"
#include "pages/support/support_views.h"
#include "pages/support/ticket_unread_state.h"
#include "ui/accent.h"
#include "ui/button.h"
#include "ui/spacing.h"
#include "ui/text_field.h"
#include "util/detached.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/status_view.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/sheet_scaffold.h"

#include <QEvent>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace korvel::support {
namespace {

// The widest a message bubble grows on a wide page.
constexpr int kBubbleMaxWidth = 640;

constexpr int kScrollMs = 300;

} // namespace

// The sheet type stays the same for the page's lifetime, and render() picks the plain page or the
// sheet frame by it. _env is declared before _controller, so it is already filled when its api and
// clock are dereferenced here; both must be set.
TicketDetailPage::TicketDetailPage(qint64 ticketId, navigation::SheetType type, SupportEnv env, QWidget* parent)
    : QWidget(parent),
      _env(std::move(env)),
      _type(type),
      _controller(new TicketDetailController(ticketId, *_env.api, *_env.clock, this))
{
    const auto& l = l10n::currentAppLocalizations();
    // Held apart from the frames: render() moves it from one frame to the next, so the reply bar
    // and its text stay the same widgets throughout.
    _content = new QWidget;
    _contentLayout = new QVBoxLayout(_content);
    _contentLayout->setContentsMargins(0, 0, 0, 0);
    _contentLayout->setSpacing(0);

    _replyBar = new QWidget(_content);
    _replyBar->setObjectName(QStringLiteral("replyBar"));
    auto* replyRow = new QHBoxLayout(_replyBar);
    replyRow->setContentsMargins(ui::spacing::page, ui::spacing::sm, ui::spacing::page, ui::spacing::page);
    // The outlined field with the hint inside it (no label: the bar says what it is for); Enter sends.
    _replyBox = new ui::TextField(QString(), _replyBar);
    _replyBox->setObjectName(QStringLiteral("replyBox"));
    _replyField = _replyBox->lineEdit();
    _replyField->setObjectName(QStringLiteral("replyField"));
    _replyField->setPlaceholderText(l.inputReplyContent());
    replyRow->addWidget(_replyBox, 1, Qt::AlignVCenter);
    _sendButton = new ui::Button(ui::ButtonKind::filled, l.send(), _replyBar);
    _sendButton->setObjectName(QStringLiteral("send"));
    replyRow->addWidget(_sendButton, 0, Qt::AlignVCenter);
    // Takes the send button's place while a reply is on its way: render() shows one of the two.
    _sendSpinner = smallSpinner(20, _replyBar);
    replyRow->addWidget(_sendSpinner, 0, Qt::AlignVCenter);
    _contentLayout->addWidget(_replyBar);

    // textEdited fires for typing but not for setText(), so a text written back by the controller
    // below is not reported to it again.
    connect(_replyField, &QLineEdit::textEdited, _controller, &TicketDetailController::setReplyText);
    connect(_controller, &TicketDetailController::replyTextChanged, _replyField, [this](const QString& text) {
        // Setting the same text again would move the cursor to the end while the user types in the
        // middle.
        if (_replyField->text() != text) {
            _replyField->setText(text);
        }
    });
    // Enter does not pass through the button, so it reaches submitReply() even while render() has
    // the button disabled.
    connect(_replyField, &QLineEdit::returnPressed, this,
            [this] { detached(_controller->submitReply(), _controller); });
    connect(_sendButton, &QPushButton::clicked, this, [this] { detached(_controller->submitReply(), _controller); });

    connect(_controller, &TicketDetailController::changed, this, &TicketDetailPage::render);
    connect(_controller, &TicketDetailController::scrollToBottomRequested, this, [this] {
        // After the next frame, when the new bubbles have their sizes.
        QMetaObject::invokeMethod(this, &TicketDetailPage::scrollToBottom, Qt::QueuedConnection);
    });
    connect(_controller, &TicketDetailController::snackBar, this, [this](const QString& text, bool error) {
        if (_env.snackBar) {
            _env.snackBar(text, error);
        }
    });
    connect(_controller, &TicketDetailController::closeRequested, this, [this] {
        // Outside a navigator there is nothing to pop, and the page stays where it is.
        if (auto* navigator = navigation::Navigator::of(this)) {
            navigator->pop(QVariant(true));
        }
    });
    // The application object outlives the page; with the controller as receiver, the connection
    // ends when the controller is destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, _controller,
            &TicketDetailController::onApplicationStateChanged);

    // render() adds the frame through layout(), so the layout has to exist before the first call.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The controller starts out as loading, so this first call puts up the spinner before the
    // request begins.
    render();
    detached(_controller->fetchTicketDetail(true), _controller);
}

TicketDetailPage::~TicketDetailPage() = default;

void TicketDetailPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The conversation's colours are written into style sheets when it is built, so a new palette
    // needs it built again.
    if (event->type() == QEvent::PaletteChange) {
        render();
    }
}

// Returns new buttons on each call, for a frame about to be built. It sets _closeTicket when the
// ticket can be answered and otherwise leaves it alone, which is why render() clears it
// beforehand.
QList<QWidget*> TicketDetailPage::buildActions()
{
    const auto& l = l10n::currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::of(this);
    QList<QWidget*> actions;
    if (_controller->canAnswer()) {
        auto* close = widgets::appBarIconButton(QStringLiteral("close"), theme.color(ui::ColorRole::onSurface),
                                                QStringLiteral("closeTicket"));
        close->setToolTip(l.closeTicket());
        _closeTicket = close;
        connect(close, &QAbstractButton::clicked, this, [this] { detached(_controller->closeTicket(), _controller); });
        actions << close;
    }
    auto* refresh = widgets::appBarIconButton(QStringLiteral("refresh"), theme.color(ui::ColorRole::onSurface),
                                              QStringLiteral("refresh"));
    refresh->setToolTip(l.refresh());
    connect(refresh, &QAbstractButton::clicked, this,
            [this] { detached(_controller->fetchTicketDetail(false), _controller); });
    actions << refresh;
    return actions;
}

void TicketDetailPage::render()
{
    const auto& l = l10n::currentAppLocalizations();
    const TicketDetailController& c = *_controller;

    // The frame carries the actions; it is built again only when the Close action comes or goes.
    if (!_frame || _closeShown != c.canAnswer()) {
        // Opening an open ticket builds the frame twice: without Close while loading, then with it
        // once the ticket is there. A poll that finds it still open leaves the frame alone.
        _closeShown = c.canAnswer();
        if (_frame) {
            // The content must leave the old frame first, or it would be deleted with it and take
            // the reply bar and the typed text along. The frame itself goes later, since a click
            // on one of its buttons may have led here.
            _content->setParent(nullptr);
            _frame->deleteLater();
        }
        // It pointed into the old frame; buildActions() sets it again if there is a Close button.
        _closeTicket = nullptr;
        if (_type == navigation::SheetType::page) {
            widgets::CommonScaffoldProps props;
            props.body = _content;
            props.title = l.ticketDetail();
            props.actions = buildActions();
            _frame = new widgets::CommonScaffold(std::move(props), this);
        } else {
            _frame = new widgets::AdaptiveSheetScaffold(_type, _content, l.ticketDetail(), buildActions(), this);
        }
        layout()->addWidget(_frame);
        // Taken out of the old frame, the body is hidden until shown again.
        _content->show();
    }

    QWidget* body = nullptr;
    // These point into the body about to be replaced. They are cleared here and filled again only
    // by buildConversation(), so they stay empty under a spinner or an error.
    _scroll = nullptr;
    _statusChip = nullptr;
    _staffMessages.clear();
    _myMessages.clear();
    // Loading wins over an error, and an error wins over a ticket already held.
    if (c.showsSpinner()) {
        body = centredSpinner();
    } else if (c.error()) {
        body = widgets::failureMessage(*c.error(), _controller,
                                       [this] { detached(_controller->fetchTicketDetail(false), _controller); });
    } else {
        // showsSpinner() is true when there is neither a ticket nor an error, so at this point the
        // ticket is set and may be dereferenced.
        body = buildConversation(*c.ticket());
    }
    body->setObjectName(QStringLiteral("ticketDetailBody"));
    if (_shown) {
        // The old body leaves the layout at once but is deleted later, because its own retry
        // button may have led here.
        _contentLayout->removeWidget(_shown);
        _shown->deleteLater();
    }
    _shown = body;
    // Index 0 keeps the body above the reply bar, and stretch 1 gives it the height the bar does
    // not need.
    _contentLayout->insertWidget(0, body, 1);

    // An open ticket may still be held while a spinner or an error is shown, hence the two further
    // conditions.
    _replyBar->setVisible(c.canAnswer() && !c.showsSpinner() && !c.error());
    _sendButton->setEnabled(!c.isSending());
    _sendButton->setVisible(!c.isSending());
    _sendSpinner->setVisible(c.isSending());
}

// Returns the scroll area without a parent; render() puts it into the layout, which adopts it. The
// two message lists must be empty on entry, because bubbles are appended to them.
QWidget* TicketDetailPage::buildConversation(const Ticket& ticket)
{
    const auto& l = l10n::currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::of(this);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("conversation"));
    // The list follows the width of the viewport, which lets long subjects and messages wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(ui::spacing::page, ui::spacing::md, ui::spacing::page, ui::spacing::page);
    rows->setSpacing(8);

    auto* header = new QFrame(list);
    header->setObjectName(QStringLiteral("headerCard"));
    // QLabel is a QFrame too, so without the object name in the selector the labels in the card
    // would get the background and the rounding as well.
    header->setStyleSheet(QStringLiteral("QFrame#headerCard { background: %1; border-radius: 12px; }")
                              .arg(cssColor(theme.color(ui::ColorRole::surfaceContainerLow))));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    auto* titleRow = new QHBoxLayout;
    QLabel* subject = styledLabel(ticket.subject, ui::TextRole::titleLarge, theme.color(ui::ColorRole::onSurface));
    QFont bold = subject->font();
    bold.setBold(true);
    subject->setFont(bold);
    subject->setWordWrap(true);
    titleRow->addWidget(subject, 1);
    const bool open = isOpenTicket(ticket);
    const ui::AccentRoles accent = ui::accentRoles(theme);
    QLabel* status = tintedChip(ticketStatusText(ticket.status),
                                theme.color(open ? accent.container : ui::ColorRole::surfaceContainerHighest),
                                theme.color(open ? accent.onContainer : ui::ColorRole::onSurfaceVariant));
    status->setObjectName(QStringLiteral("statusChip"));
    _statusChip = status;
    titleRow->addWidget(status, 0, Qt::AlignTop);
    headerColumn->addLayout(titleRow);
    auto* metaRow = new QHBoxLayout;
    metaRow->addWidget(tintedChip(ticketPriorityLabel(ticket.level), ticketLevelTint(theme, ticket.level),
                                  theme.color(ui::ColorRole::onSurface)));
    metaRow->addStretch();
    metaRow->addWidget(styledLabel(formatPanelTimeOrUnknown(ticket.createdAt), ui::TextRole::labelSmall,
                                   theme.color(ui::ColorRole::onSurfaceVariant)));
    headerColumn->addLayout(metaRow);
    rows->addWidget(header);

    // A ticket without a message list and one with an empty list look the same here.
    if (!ticket.messages || ticket.messages->isEmpty()) {
        rows->addWidget(centredText(l.noTicket()));
    } else {
        bool first = true;
        for (const TicketMessage& message : *ticket.messages) {
            // Dividers go between messages only: three messages get two.
            if (!first) {
                auto* divider = new QFrame;
                divider->setFrameShape(QFrame::HLine);
                divider->setStyleSheet(
                    QStringLiteral("color: %1;").arg(cssColor(theme.color(ui::ColorRole::outlineVariant))));
                rows->addWidget(divider);
            }
            first = false;
            auto* bubbleColumn = new QVBoxLayout;
            // Places only the time below the bubble; the bubble's own side comes from the stretch
            // in its row.
            const Qt::Alignment side = message.isMe ? Qt::AlignRight : Qt::AlignLeft;
            QLabel* bubble = styledLabel(message.message, ui::TextRole::bodyMedium,
                                         theme.color(message.isMe ? accent.onContainer : ui::ColorRole::onSurface));
            bubble->setObjectName(message.isMe ? QStringLiteral("myMessage") : QStringLiteral("staffMessage"));
            (message.isMe ? _myMessages : _staffMessages) << bubble;
            bubble->setWordWrap(true);
            bubble->setTextInteractionFlags(Qt::TextSelectableByMouse);
            bubble->setStyleSheet(
                QStringLiteral("QLabel { background: %1; border-radius: 12px; padding: 8px 12px; }")
                    .arg(cssColor(theme.color(message.isMe ? accent.container : ui::ColorRole::surfaceContainerHigh))));
            // A row with a stretch on the other side, not an aligned item: an aligned word-wrapped label is given
            // the height of one line and the rest of its text is cut.
            bubble->setMaximumWidth(kBubbleMaxWidth);
            auto* bubbleRow = new QHBoxLayout;
            if (message.isMe) {
                bubbleRow->addStretch(1);
            }
            // With factors 3 and 1 the bubble takes about three quarters of the row, 300 of 400
            // px. From a row of about 854 px on, kBubbleMaxWidth holds it at 640 and the stretch
            // takes the rest.
            bubbleRow->addWidget(bubble, 3);
            if (!message.isMe) {
                bubbleRow->addStretch(1);
            }
            bubbleColumn->addLayout(bubbleRow);
            bubbleColumn->addWidget(styledLabel(formatPanelTimeOrUnknown(message.createdAt), ui::TextRole::labelSmall,
                                                theme.color(ui::ColorRole::onSurfaceVariant)),
                                    0, side);
            rows->addLayout(bubbleColumn);
        }
    }
    // Takes the spare height, so a short conversation stays together at the top.
    rows->addStretch();
    scroll->setWidget(list);
    widgets::PullToRefresh::attach(scroll, [this] { return _controller->fetchTicketDetail(false); });
    _scroll = scroll;
    return scroll;
}

// Moves from the current position to the end within kScrollMs, quickly at first and then slower.
// From 200 to a maximum of 1000, the bar is at 900 after half the time, since the easing curve has
// then reached 0.875.
void TicketDetailPage::scrollToBottom()
{
    // The call was queued, so by now the page may show a spinner or an error instead.
    if (!_scroll) {
        return;
    }
    QScrollBar* bar = _scroll->verticalScrollBar();
    // The bar owns the animation: if render() replaces the conversation during the scroll, the
    // animation is destroyed with the old bar.
    auto* animation = new QVariantAnimation(bar);
    animation->setStartValue(bar->value());
    // The target is read once at the start, so bubbles that grow afterwards do not move it.
    animation->setEndValue(bar->maximum());
    animation->setDuration(kScrollMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace korvel::support
