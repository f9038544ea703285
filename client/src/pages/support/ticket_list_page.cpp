/*
 * Shows the ticket list and serves as the controller's host. The controller's changed() runs
 * render(), which picks the loading, error, empty or content state and builds all cards anew for
 * the last one. Taps and buttons start controller coroutines, and these call back into the page
 * for the confirmation, the create form, the detail view and snack bars, mostly through the hooks
 * in _env. The constructor finishes the widgets before it connects changed() and starts the first
 * load, because render() uses them without checking.
 */
#include "pages/support/ticket_list_page.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/sheets.h"
#include "pages/support/support_texts.h"
#include "pages/support/support_views.h"
#include "pages/support/ticket_create_dialog.h"
#include "pages/support/ticket_detail_page.h"
#include "pages/support/ticket_unread_state.h"
#include "ui/button.h"
#include "ui/spacing.h"
#include "util/detached.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/pull_to_refresh.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::support {
namespace {

constexpr int kDetailWidth = 450;

// A card that reports a click anywhere outside its buttons.
class TicketCard : public QFrame {
public:
    // May be left empty; a tap then does nothing.
    std::function<void()> onTap;

    explicit TicketCard(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    // A child button accepts its own clicks, so they do not arrive here, while clicks on plain
    // labels are passed up to the card. The position test drops a press that was dragged off the
    // card before release.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }
};

} // namespace

// The page hands itself over as host while it is still being built. That works because the
// controller's constructor only stores the reference; the first host call can come no earlier than
// a command. api and clock must be set, unread may be null.
TicketListPage::TicketListPage(SupportEnv env, QWidget* parent)
    : QWidget(parent),
      _env(std::move(env)),
      _controller(new TicketListController(*_env.api, *this, _env.unread, *_env.clock, this))
{
    const auto& l = l10n::currentAppLocalizations();
    _body =
        new widgets::LoadStateView(_controller, [this] { detached(_controller->fetchTickets(false), _controller); });
    _body->setObjectName(QStringLiteral("ticketListBody"));
    // The empty state's icon and text are set once here and again on a language or palette change;
    // render() only switches to that state.
    renderEmpty();
    // The bottom keeps the last card clear of the floating button.
    const RowColumn rowsView =
        rowColumn(QMargins(ui::spacing::page, ui::spacing::sm, ui::spacing::page, 88), ui::spacing::sm);
    _rows = rowsView.rows;
    widgets::PullToRefresh::attach(rowsView.scroll, [this] { return _controller->fetchTickets(false); });
    _body->setContent(rowsView.scroll);

    _createButton = new ui::Button(ui::ButtonKind::fab, l.createTicket());
    _createButton->setObjectName(QStringLiteral("createTicket"));
    connect(_createButton, &QPushButton::clicked, this, [this] { detached(_controller->createTicket(), _controller); });

    widgets::CommonScaffoldProps props;
    props.body = _body;
    props.title = l.myTickets();
    props.floatingActionButton = _createButton;
    _scaffold = new widgets::CommonScaffold(std::move(props), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_scaffold);

    connect(_controller, &TicketListController::changed, this, &TicketListPage::render);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, _controller,
            &TicketListController::onApplicationStateChanged);
    // The controller starts out as loading, so the loading state is up before the first request
    // begins.
    render();
    detached(_controller->fetchTickets(true), _controller);
}

TicketListPage::~TicketListPage() = default;

// render() leaves the maps untouched when it shows loading, an error or the empty state, so they
// may still name cards that are not on screen. The state is therefore checked first; an unknown id
// gives empty parts.
TicketListPage::CardParts TicketListPage::partsOf(qint64 ticketId) const
{
    return _body->state() == widgets::LoadState::content ? _cardParts.value(ticketId) : CardParts{};
}

QWidget* TicketListPage::cardOf(qint64 ticketId) const
{
    return _body->state() == widgets::LoadState::content ? _cards.value(ticketId) : nullptr;
}

void TicketListPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Cards take their texts and colours when they are built, so both kinds of change need them
    // built again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) {
        renderEmpty();
        render();
    }
}

void TicketListPage::renderEmpty()
{
    _body->setEmpty(QStringLiteral("inbox"), l10n::currentAppLocalizations().noTicket());
}

void TicketListPage::render()
{
    const auto& l = l10n::currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::of(this);
    const TicketListController& c = *_controller;

    QWidget* refresh = nullptr;
    // The spinner stands in for the button during a refresh, so there is nothing to click until it
    // ends.
    if (c.isRefreshing()) {
        refresh = smallSpinner(20);
    } else {
        auto* button = widgets::appBarIconButton(QStringLiteral("refresh"), theme.color(ui::ColorRole::onSurface),
                                                 QStringLiteral("refresh"));
        button->setToolTip(l.refresh());
        connect(button, &QAbstractButton::clicked, this,
                [this] { detached(_controller->fetchTickets(false), _controller); });
        refresh = button;
    }
    _scaffold->setActions({refresh});

    _createButton->setEnabled(!c.isCreating());
    _createButton->setIcon(
        c.isCreating() ? QIcon() : assets::icon(QStringLiteral("add"), theme.color(ui::ColorRole::onPrimaryContainer)));

    // isLoading() is true only until the first load ends. A refresh leaves it false, so the cards
    // stay on screen meanwhile and only the app bar shows progress.
    if (c.isLoading()) {
        _body->setState(widgets::LoadState::loading);
        return;
    }
    if (c.error()) {
        _body->showError(*c.error());
        return;
    }
    if (c.tickets().isEmpty()) {
        _body->setState(widgets::LoadState::empty);
        return;
    }
    // The old cards may be the sender of what changed: they go later, out of the list at once.
    clearRows(_rows);
    _cards.clear();
    _cardParts.clear();
    for (const Ticket& ticket : c.tickets()) {
        CardParts parts;
        QWidget* card = buildCard(ticket, parts);
        // If an id comes twice, both cards are shown but the maps keep the first, so cardOf() and
        // partsOf() agree on the same card.
        if (!_cards.contains(ticket.id)) {
            _cards.insert(ticket.id, card);
            _cardParts.insert(ticket.id, parts);
        }
        // Goes in front of the layout's last item, which stays at the end; the cards keep the
        // order of the list.
        _rows->insertWidget(_rows->count() - 1, card);
    }
    _body->setState(widgets::LoadState::content);
}

// Fills parts with the pieces this ticket gets and leaves the others as they were passed in. The
// card is returned without a parent, and render() puts it into the rows.
QWidget* TicketListPage::buildCard(const Ticket& ticket, CardParts& parts)
{
    const auto& l = l10n::currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::of(this);
    const TicketListController& c = *_controller;

    auto* card = new TicketCard(nullptr);
    card->setObjectName(QStringLiteral("ticket-%1").arg(ticket.id));
    parts.card = card;
    // The id in the object name ties the rule to this one card: ticket 42 gets QFrame#ticket-42. A
    // plain QFrame rule would also colour the labels inside, as QLabel derives from QFrame.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }")
                            .arg(card->objectName(), cssColor(theme.color(ui::ColorRole::surfaceContainerLow))));
    // The handlers keep a copy of the id, because the ticket itself lies in a list that the next
    // load replaces.
    const qint64 id = ticket.id;
    card->onTap = [this, id] { detached(_controller->openTicket(id), _controller); };
    auto* column = new QVBoxLayout(card);
    // No margin at the top and sides, so the tinted header reaches the card's edges; the rows
    // below bring their own 12 px.
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);

    auto* header = new QFrame(card);
    header->setObjectName(QStringLiteral("header"));
    parts.header = header;
    header->setStyleSheet(QStringLiteral("QFrame#header { background: %1; border-top-left-radius: 12px; "
                                         "border-top-right-radius: 12px; }")
                              .arg(cssColor(ticketLevelTint(theme, ticket.level))));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 6, 12, 6);
    auto* icon = new QLabel(header);
    icon->setPixmap(assets::iconPixmap(QStringLiteral("support_agent"), theme.color(ui::ColorRole::onSurface), 18,
                                       devicePixelRatioF()));
    headerRow->addWidget(icon);
    headerRow->addWidget(styledLabel(ticketPriorityLabel(ticket.level), ui::TextRole::labelMedium,
                                     theme.color(ui::ColorRole::onSurface)));
    headerRow->addStretch();
    // On the half-tinted strip the quieter on-surface-variant falls short of 4.5:1.
    QLabel* created =
        styledLabel(formatPanelTime(ticket.createdAt), ui::TextRole::labelSmall, theme.color(ui::ColorRole::onSurface));
    created->setObjectName(QStringLiteral("created"));
    parts.created = created;
    headerRow->addWidget(created);
    column->addWidget(header);

    auto* bodyRow = new QHBoxLayout;
    bodyRow->setContentsMargins(12, 0, 12, 0);
    QLabel* subject = styledLabel(ticket.subject, ui::TextRole::titleMedium, theme.color(ui::ColorRole::onSurface));
    QFont bold = subject->font();
    bold.setBold(true);
    subject->setFont(bold);
    subject->setWordWrap(true);
    bodyRow->addWidget(subject, 1);
    // The dot follows the controller's set and not the ticket itself, so it disappears on opening
    // even before the list is loaded again.
    if (c.hasUnreadDot(ticket.id)) {
        auto* dot = new QLabel;
        dot->setObjectName(QStringLiteral("unreadDot"));
        parts.unreadDot = dot;
        dot->setFixedSize(8, 8);
        // A radius of half the fixed 8 px turns the square into a circle.
        dot->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 4px;").arg(cssColor(theme.color(ui::ColorRole::error))));
        bodyRow->addWidget(dot, 0, Qt::AlignVCenter);
    }
    bodyRow->addStretch(0);
    // A ticket that is not open shows its status. An open one offers Close, or a spinner while a
    // close is running; isClosing() does not say which ticket it is for, so every open card shows
    // the spinner then.
    if (!isOpenTicket(ticket)) {
        QLabel* chip = tintedChip(QStringLiteral("✓ ") + ticketStatusText(ticket.status),
                                  theme.color(ui::ColorRole::surfaceContainerHighest),
                                  theme.color(ui::ColorRole::onSurfaceVariant));
        chip->setObjectName(QStringLiteral("statusChip"));
        parts.statusChip = chip;
        bodyRow->addWidget(chip);
    } else if (c.isClosing()) {
        bodyRow->addWidget(smallSpinner(20));
    } else {
        auto* close = new ui::Button(ui::ButtonKind::outlined, l.closeTicket());
        close->setObjectName(QStringLiteral("closeTicket"));
        parts.closeButton = close;
        connect(close, &QPushButton::clicked, this,
                [this, id] { detached(_controller->closeTicket(id), _controller); });
        bodyRow->addWidget(close);
    }
    column->addLayout(bodyRow);

    // Only the last entry of the message list is previewed; without messages the card ends after
    // the subject row.
    if (ticket.messages && !ticket.messages->isEmpty()) {
        QLabel* last = styledLabel(ticket.messages->last().message, ui::TextRole::bodyMedium,
                                   theme.color(ui::ColorRole::onSurfaceVariant));
        last->setObjectName(QStringLiteral("lastMessage"));
        parts.lastMessage = last;
        last->setWordWrap(true);
        // Cuts the preview after two lines: at a line spacing of 20 px the label is at most 40 px
        // high.
        last->setMaximumHeight(last->fontMetrics().lineSpacing() * 2);
        last->setContentsMargins(12, 0, 12, 0);
        column->addWidget(last);
    }
    return card;
}

void TicketListPage::showSnackBar(const QString& text, bool error)
{
    // Without a hook the message is dropped.
    if (_env.snackBar) {
        _env.snackBar(text, error);
    }
}

QCoro::Task<bool> TicketListPage::confirmCloseTicket()
{
    // Without a way to ask, the answer is no, so closeTicket() stops before it calls the server.
    if (!_env.confirm) {
        co_return false;
    }
    const auto& l = l10n::currentAppLocalizations();
    const bool yes = co_await _env.confirm(l.closeTicket(), l.confirmCloseTicket());
    co_return yes;
}

// The form opens over this page, and an empty result travels back to createTicket(), which takes
// it as cancelled.
QCoro::Task<std::optional<TicketDraft>> TicketListPage::askNewTicket(TicketDraft draft)
{
    const std::optional<TicketDraft> filled = co_await TicketCreateDialog::ask(this, draft, _env.showDialog);
    co_return filled;
}

QCoro::Task<> TicketListPage::showTicket(qint64 ticketId)
{
    // The builder captures a copy of the environment and the id but not the page, so it does not
    // depend on the page's lifetime.
    SupportEnv env = _env;
    navigation::SheetBuilder builder = [env, ticketId](QWidget* parent, navigation::SheetType type) -> QWidget* {
        return new TicketDetailPage(ticketId, type, env, parent);
    };
    navigation::ExtendProps props;
    props.maxWidth = kDetailWidth;
    // Waits here until the detail view closes, since openTicket() reloads the list right
    // afterwards. The view's result is not read: the reload happens whether or not the ticket was
    // closed there.
    co_await navigation::showExtend(this, builder, props);
}

} // namespace korvel::support
