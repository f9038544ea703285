/*
 * Shows the account tab as a stack of bodies and redraws it from the controller's state. Each
 * changed signal runs render, which picks one body in the order loading, error, empty, content,
 * and fills the user card and, through renderSupport, the support card. Taps travel the other way,
 * into controller coroutines or the callbacks of ProfileEnv, and their effect comes back as
 * another changed signal or a container update. The error view is built when needed and thrown
 * away at the next render, while the other bodies live as long as the tab.
 */
#include "pages/home/profile_fragment.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "l10n/labelled.h"
#include "navigation/page_route.h"
#include "pages/home/profile_controller.h"
#include "pages/home/tone_button.h"
#include "pages/home/user_card.h"
#include "pages/support/ticket_unread_state.h"
#include "providers/core_derived_state.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "ui/button.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/page_scaffold.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/status_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>

namespace korvel::home {

namespace {

using l10n::texts;

// Plain text is set as the format because QLabel would otherwise detect markup in the value and
// render it. The colour goes in through the palette's WindowText role, which the label draws its
// text with.
QLabel* label(const QString& value, ui::TextRole role, const QColor& color, QWidget* parent)
{
    auto* out = new QLabel(parent);
    out->setTextFormat(Qt::PlainText);
    out->setText(value);
    out->setFont(ui::Theme::of(parent).font(role));
    QPalette palette = out->palette();
    palette.setColor(QPalette::WindowText, color);
    out->setPalette(palette);
    return out;
}

// The logout card: tinted with the error colour, a logout icon, the text and a chevron.
class LogoutCard : public QWidget {
public:
    LogoutCard(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("logoutCard"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(texts().logout());
        const ui::Theme& theme = ui::Theme::of(parent);
        const QColor error = theme.color(ui::ColorRole::error);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        auto* icon = new QLabel(this);
        icon->setPixmap(assets::iconPixmap(QStringLiteral("logout"), error, 20, devicePixelRatioF()));
        row->addWidget(icon);
        QLabel* text = label(texts().logout(), ui::TextRole::bodyLarge, error, this);
        QFont font = text->font();
        font.setWeight(QFont::Medium);
        text->setFont(font);
        row->addWidget(text, 1);
        auto* chevron = new QLabel(this);
        chevron->setPixmap(assets::iconPixmap(QStringLiteral("chevron_right"), error, 20, devicePixelRatioF()));
        row->addWidget(chevron);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ui::Theme& theme = ui::Theme::of(this);
        const bool dark = theme.isDark();
        QColor fill = theme.color(ui::ColorRole::errorContainer);
        // The dark theme takes a slightly stronger tint, 0.12 against 0.08, and so does the border
        // below.
        fill.setAlphaF(dark ? 0.12 : 0.08);
        QColor border = theme.color(ui::ColorRole::error);
        border.setAlphaF(dark ? 0.20 : 0.15);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        // A 1 px pen is centred on its path, so half a pixel of inset keeps the line inside the
        // widget. A card of 200 by 50 draws its path from (0.5, 0.5) to (199.5, 49.5).
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        // The focus tint is laid over the finished card. The border pen is still set, so the
        // outline is drawn a second time and looks stronger too.
        if (hasFocus()) {
            QColor focus = theme.color(ui::ColorRole::error);
            focus.setAlphaF(0.08);
            painter.setBrush(focus);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        }
    }
    // Qt sends the release to the widget that got the press, even if the pointer has left it. The
    // rectangle test lets the user cancel by dragging off the card.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            _onTap();
        }
    }
    // Gives keyboard users the same action as a click; Key_Enter is the keypad's key. Other keys
    // go to the base class, which lets them travel on to the parent.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            _onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> _onTap;
};

// Equal stretches above and below keep the child in the middle at any height. Adding it to the
// layout makes holder its parent, whatever parent it was created with.
QWidget* centred(QWidget* child, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return holder;
}

} // namespace

// Builds the three lasting bodies before connecting anything, because render and renderSupport use
// the stack and both cards without null checks.
ProfileFragment::ProfileFragment(ProfileController* controller, ProfileEnv env, QWidget* parent)
    : QWidget(parent), _controller(controller), _env(std::move(env))
{
    setObjectName(QStringLiteral("profileFragment"));
    _controller->setParent(this);

    auto* body = new QWidget;
    _stack = new QStackedLayout(body);
    auto* spinner = new ui::CircularProgress;
    _loadingView = centred(spinner, body);
    _loadingView->setObjectName(QStringLiteral("profileLoading"));
    _emptyView = centred(label(texts().noMessage(), ui::TextRole::bodyLarge,
                               ui::Theme::of(this).color(ui::ColorRole::onSurfaceVariant), body),
                         body);
    _emptyView->setObjectName(QStringLiteral("profileEmpty"));
    // Created without a parent; adding it to the stack below gives it one.
    _contentView = buildContent();
    _stack->addWidget(_loadingView);
    _stack->addWidget(_emptyView);
    _stack->addWidget(_contentView);

    auto* refresh = new ui::IconButton(
        ui::IconButtonKind::standard,
        assets::icon(QStringLiteral("refresh"), ui::Theme::of(this).color(ui::ColorRole::onSurfaceVariant)));
    refresh->setObjectName(QStringLiteral("profileRefresh"));
    refresh->setToolTip(texts().refresh());
    connect(refresh, &QToolButton::clicked, this, [this] { detached(_controller->refresh(), _controller); });

    widgets::CommonScaffoldProps props;
    props.title = texts().my();
    props.body = body;
    props.actions = {refresh};
    auto* scaffold = new widgets::CommonScaffold(std::move(props), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // This one connection covers every state change of the controller, so render must work out the
    // whole body from scratch and not rely on what was shown before.
    connect(_controller, &ProfileController::changed, this, &ProfileFragment::render);
    // The cards' rows take their colours when built.
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] {
        // render rebuilds an error view in the new colours, but renderSupport skips rows that have
        // not changed. Setting the same rows again forces them to be built anew.
        render();
        _supportCard->setRows(_supportCard->rows());
    });
    if (_env.container) {
        _env.container->changes(providers::remoteConfigProvider, this,
                                [this](const std::optional<RemoteConfig>&) { renderSupport(); });
        // The symbol appears in the user card as well as in the commission text, so the full
        // render runs and not just renderSupport.
        _env.container->changes(providers::currencySymbolProvider, this, [this](const QString&) { render(); });
        if (support::TicketUnreadState* badges = _env.container->read(support::ticketUnreadStateProvider)) {
            connect(badges, &support::TicketUnreadState::hasUnreadReplyChanged, this, &ProfileFragment::renderSupport);
            connect(badges, &support::TicketUnreadState::openTicketCountChanged, this, &ProfileFragment::renderSupport);
            connect(badges, &support::TicketUnreadState::pendingOrderCountChanged, this,
                    &ProfileFragment::renderSupport);
        }
    }
    // Brings the tab in line with the controller's present state, which may have been reached
    // before the connection above existed.
    render();
}

// Makes a fresh view for the controller's current message. _errorText and _retry point into it
// without owning anything, so render has to clear them when it drops the view.
QWidget* ProfileFragment::buildError()
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("profileError"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(32, 0, 32, 0);
    column->setSpacing(16);
    column->addStretch(1);
    auto* icon = new QLabel(view);
    icon->setPixmap(assets::iconPixmap(QStringLiteral("cloud_off"), theme.color(ui::ColorRole::onSurfaceVariant), 48,
                                       devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* message = label(_controller->errorMessage().value_or(QString()), ui::TextRole::bodyLarge,
                            theme.color(ui::ColorRole::error), view);
    message->setObjectName(QStringLiteral("profileErrorText"));
    _errorText = message;
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);
    QPushButton* retry = widgets::retryButton(QStringLiteral("profileRetry"), view);
    _retry = retry;
    connect(retry, &QPushButton::clicked, this, [this] { detached(_controller->refresh(), _controller); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    const QColor error = theme.color(ui::ColorRole::error);
    auto* logout = new ToneButton(ui::ButtonKind::outlined, assets::icon(QStringLiteral("logout"), error),
                                  texts().logout(), ToneColors{Qt::transparent, error, error}, view);
    logout->setObjectName(QStringLiteral("profileErrorLogout"));
    // Goes through handleAuthExpired and not handleLogout, so there is no question to confirm and
    // none of the logout sequence's steps run; the controller just calls its login hook.
    connect(logout, &QPushButton::clicked, this, [this] { detached(_controller->handleAuthExpired(), _controller); });
    column->addWidget(logout, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

// Creates the scrolling list and wires its signals once. The cards get their values later, from
// render, so nothing here depends on records being loaded.
QWidget* ProfileFragment::buildContent()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("profileContent"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(6);
    _userCard = new UserCard(list);
    _supportCard = new SupportCard(list);
    // Set while the support card still has no rows; renderSupport supplies the first ones.
    if (_env.giftCard) {
        _supportCard->setGiftCardBuilder(_env.giftCard);
    }
    auto* logout = new LogoutCard([this] { detached(_controller->handleLogout(), _controller); }, list);
    _logoutCard = logout;
    column->addWidget(_userCard);
    column->addWidget(_supportCard);
    column->addWidget(logout);
    // The stretch takes up spare height, so the cards stay at the top of a tall window.
    column->addStretch(1);
    scroll->setWidget(list);
    // The pull gets the refresh task itself, unlike the button, which hands the task to detached.
    widgets::PullToRefresh::attach(scroll, [this] { return _controller->refresh(); });

    const QPointer<ProfileFragment> self(this);
    connect(_userCard, &UserCard::emailToggleRequested, this, [this] { _controller->toggleEmailVisible(); });
    connect(_userCard, &UserCard::buyRequested, this, [this] { _controller->buyPlan(); });
    connect(_userCard, &UserCard::renewRequested, this, [this] {
        // The plan's id comes from the subscription shown; without one there is nothing to renew.
        if (_controller->subscribeInfo()) {
            detached(_controller->navigateToPlanDetail(_controller->subscribeInfo()->plan.id), _controller);
        }
    });
    connect(_userCard, &UserCard::resetRequested, this, [this] {
        // A reset needs the store on, a subscription and a callback to start it. A plan id of 0 is
        // turned away below, so a subscription with plan.id 0 starts nothing, while one with 7
        // calls resetTraffic(this, 7).
        if (!_controller->canShowStore() || !_controller->subscribeInfo() || !_env.resetTraffic) {
            return;
        }
        const qint64 planId = _controller->subscribeInfo()->plan.id;
        if (planId != 0) {
            _env.resetTraffic(this, planId);
        }
    });
    connect(_userCard, &UserCard::rechargeRequested, this, [this, self] {
        if (!_env.openRecharge) {
            return;
        }
        // The callback may come back after the tab has been closed, so it holds the QPointer and
        // not this. A false result changes nothing; a true one re-reads the notifiers without a
        // new request.
        _env.openRecharge(this, [self](bool done) {
            if (self && done) {
                self->_controller->reloadFromNotifiers();
            }
        });
    });
    connect(_supportCard, &SupportCard::entryTapped, this, [this](SupportEntry entry) {
        if (entry == SupportEntry::myTickets && _env.container) {
            // The dot goes before the list opens.
            if (support::TicketUnreadState* badges = _env.container->read(support::ticketUnreadStateProvider)) {
                badges->clearGlobal();
            }
        }
        if (_env.openEntry) {
            _env.openEntry(entry, this);
        }
    });
    return scroll;
}

// The order of the tests is the priority of the bodies: loading hides an error, and an error hides
// records. Each early return leaves the cards with their old values, which is harmless while they
// are not the current widget.
void ProfileFragment::render()
{
    const ProfileController& c = *_controller;
    if (_errorView) {
        _stack->removeWidget(_errorView);
        // Deletion has to wait for the event loop. A click on Retry starts the refresh, which
        // emits changed at once, so this can run while the button inside the view is still
        // delivering its click.
        _errorView->deleteLater();
        _errorView = nullptr;
        _errorText = nullptr;
        _retry = nullptr;
    }
    if (c.loading()) {
        _bodyState = QStringLiteral("loading");
        _stack->setCurrentWidget(_loadingView);
        return;
    }
    if (c.errorMessage()) {
        _bodyState = QStringLiteral("error");
        _errorView = buildError();
        _stack->addWidget(_errorView);
        _stack->setCurrentWidget(_errorView);
        return;
    }
    // One missing record is enough. If a refresh fails while a user but no subscription is held,
    // fetchData sets no error message, and the tab ends up here.
    if (!c.userInfo() || !c.subscribeInfo()) {
        _bodyState = QStringLiteral("empty");
        _stack->setCurrentWidget(_emptyView);
        return;
    }
    _bodyState = QStringLiteral("content");
    UserCardInput input;
    input.user = c.userInfo();
    input.subscription = c.subscribeInfo();
    input.emailVisible = c.emailVisible();
    input.canShowStore = c.canShowStore();
    // Without the callback no reset is offered.
    input.resetOffered = _env.resetOffered && _env.resetOffered();
    input.currencySymbol = _env.container ? _env.container->read(providers::currencySymbolProvider)
                                          : providers::CurrencySymbolState::kDefaultSymbol;
    // The clock can be supplied from outside, which makes anything that depends on the date
    // repeatable.
    input.now = _env.now ? _env.now() : QDateTime::currentDateTime();
    _userCard->setValues(userCardValues(input));
    // The support card is brought up to date before the content body becomes the current one.
    renderSupport();
    _stack->setCurrentWidget(_contentView);
}

// Also runs on its own when the remote configuration, a badge or the width class changes,
// whichever body is showing. It therefore gathers its whole input again and copes with a missing
// container, badge state or user.
void ProfileFragment::renderSupport()
{
    SupportCardInput input;
    input.mobile = _mobile;
    if (_env.container) {
        input.config = _env.container->read(providers::remoteConfigProvider);
        if (const support::TicketUnreadState* badges = _env.container->read(support::ticketUnreadStateProvider)) {
            input.orderCount = badges->pendingOrderCount();
            input.ticketCount = badges->openTicketCount();
            input.unreadTicket = badges->hasUnreadReply();
        }
    }
    if (const std::optional<UserInfo>& user = _controller->userInfo()) {
        const QString symbol = _env.container ? _env.container->read(providers::currencySymbolProvider)
                                              : providers::CurrencySymbolState::kDefaultSymbol;
        input.commissionText =
            l10n::labelled(texts().commissionBalance(), formatMoney(symbol, user->commissionBalance));
    }
    const QList<SupportRowValues> rows = supportRows(input);
    // Equal rows are left alone, which spares the widgets a rebuild at each render. The layout
    // test covers a card that has nothing in it yet, where two equal lists would otherwise skip
    // the first setRows.
    if (rows != _supportCard->rows() || _supportCard->layout()->count() == 0) {
        _supportCard->setRows(rows);
    }
}

void ProfileFragment::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool mobile = navigation::isMobileView(this);
    // Resize events come in long runs while a window is dragged; the rows are worked out again
    // only when the mobile limit is crossed. _mobile starts as false, so a tab first laid out
    // narrow switches here.
    if (mobile != _mobile) {
        _mobile = mobile;
        renderSupport();
    }
}

} // namespace korvel::home
