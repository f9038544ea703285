/*
 * Builds the form that changes the account's password and connects it to a controller that does
 * the work. Typed text flows down into the controller's plain fields, and its changed signal flows
 * back to render(), which re-reads the errors and the busy state. create() is the entry that
 * prepares the controller's services first, then the controller, then the page. The service that
 * leaves for the gate needs the page before it exists, so it reaches it through a shared holder
 * filled in last.
 */
#include "pages/account/change_password_page.h"

#include "app/application.h"
#include "app/global_state.h"
#include "app/system_action.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "pages/account/auth_widgets.h"
#include "pages/account/login_completion.h"
#include "pages/account/password_controllers.h"
#include "pages/screen/readable_colour.h"
#include "pages/screen/window_routes.h"
#include "panel/api_service.h"
#include "providers/panel_action.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/page_scaffold.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::account {
namespace {

using l10n::texts;

// The token and everything the account screens keep of the session.
QCoro::Task<> clearLocalSession(panel::ApiService* api, state::Container* container)
{
    // The token goes first and outside the try: it is cleared even without a container, and a
    // failure here reaches the awaiting caller instead of being logged.
    co_await api->clearSavedToken();
    if (!container) {
        co_return;
    }
    // One try covers all the steps, so an exception in one skips those after it.
    try {
        co_await container->notifier(providers::currencySymbolStateProvider).clear();
        container->notifier(providers::userInfoStateProvider).clearUserInfo();
        container->notifier(providers::subscribeInfoStateProvider).clearSubscribeInfo();
        container->notifier(providers::clientNoticesProvider).clear();
        container->notifier(providers::panelActionProvider).resetRefreshThrottle();
    } catch (...) {
        // The exception ends here, so the awaiting coroutine carries on as after a normal return.
        CommonPrint::logCaught(QStringLiteral("clearing the account's cached records"));
    }
}

// A free coroutine keeps its parameter in its own frame. A lambda that was itself a coroutine
// would read its captures from the lambda object, which may be gone after a suspension.
QCoro::Task<> updateTrayOf(app::Application* application) { co_await application->systemAction().updateTray(); }

} // namespace

ChangePasswordPage::ChangePasswordPage(ChangePasswordController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("changePasswordPage"));
    // The page takes ownership, so the raw pointer in the lambdas below stays valid as long as the
    // page does. The controller must not be null.
    _controller->setParent(this);
    const ui::Theme& theme = ui::Theme::of(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(texts().changePassword(), this);
    title->setFont(theme.font(ui::TextRole::titleLarge));
    // The back button floats at the left outside the layout; the 56 px margin keeps the title
    // clear of it.
    title->setContentsMargins(56, 16, 16, 8);
    root->addWidget(title);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    root->addWidget(scroll, 1);
    auto* body = new QWidget;
    scroll->setWidget(body);
    auto* outer = new QHBoxLayout(body);
    auto* column = new QWidget(body);
    column->setMaximumWidth(520);
    outer->addStretch(1);
    // The column takes nearly all the width until its cap of 520, then the stretches share the
    // rest. Of 1000 px its share would be about 980, so it stops at 520 and 240 stay free on each
    // side.
    outer->addWidget(column, 100);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(8, 16, 8, 24);
    layout->setSpacing(16);

    auto* badge = new QLabel(column);
    badge->setFixedSize(88, 88);
    badge->setAlignment(Qt::AlignCenter);
    const screen::ToneBlock disc = screen::primaryBlock(theme);
    badge->setPixmap(assets::iconPixmap(QStringLiteral("lock_reset"), disc.ink, 48, devicePixelRatioF()));
    // The radius is half of the fixed 88 px side, which makes the square a circle; change both
    // together.
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 44px; }").arg(disc.fill.name()));
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(texts().changePassword(), column);
    QFont headingFont = theme.font(ui::TextRole::headlineSmall);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto* hint = new QLabel(texts().pleaseInputCurrentAndNewPassword(), column);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    QPalette muted = hint->palette();
    muted.setColor(QPalette::WindowText, theme.onSurfaceVariant());
    hint->setPalette(muted);
    layout->addWidget(hint);

    _current = new AuthTextField(texts().currentPassword(), texts().pleaseInputCurrentPassword(), true, column);
    _next = new AuthTextField(texts().newPassword(), texts().pleaseInputNewPassword(), true, column);
    _confirm = new AuthTextField(texts().confirmNewPassword(), texts().inputNewPasswordAgain(), true, column);
    layout->addWidget(_current);
    layout->addWidget(_next);
    layout->addWidget(_confirm);
    _submit = new AuthActionButton(texts().confirmModify(), QStringLiteral("lock_reset"), column);
    _submit->setFixedHeight(56);
    _submit->setObjectName(QStringLiteral("confirmModify"));
    layout->addWidget(_submit);
    layout->addStretch(1);
    // The page sits on the plain surface, not on the sign-in pages' header: the app bars' back button.
    QAbstractButton* back = widgets::backButton(QStringLiteral("authBackButton"), this);
    // No layout sizes this button, and the centring below reads its height, so the size has to be
    // set first.
    back->setFixedSize(back->sizeHint());
    // Where the app bars hold it: 4 from the edge, centred in the bar's height.
    back->move(4, (widgets::CommonScaffold::kAppBarHeight - back->height()) / 2);
    back->raise();

    // submit() takes no arguments: these copies are how the typed text reaches it.
    connect(_current, &AuthTextField::textChanged, this, [this](const QString& t) { _controller->current = t; });
    connect(_next, &AuthTextField::textChanged, this, [this](const QString& t) { _controller->next = t; });
    connect(_confirm, &AuthTextField::textChanged, this, [this](const QString& t) { _controller->confirm = t; });
    connect(_submit, &QPushButton::clicked, this, [this] { detached(_controller->submit(), _controller); });
    connect(_controller, &ChangePasswordController::changed, this, &ChangePasswordPage::render);
    // Shows the controller's initial state before any signal comes. It has to follow the creation
    // of the fields and the button, which render() uses unchecked.
    render();
}

ChangePasswordPage* ChangePasswordPage::create(const screen::ScreenContext& context, QWidget* parent)
{
    // The lambda below shares this pointer and sees the page once it is stored. A QPointer
    // captured by value would be copied while still null and stay so.
    auto holder = std::make_shared<QPointer<ChangePasswordPage>>();
    ChangePasswordServices services = ChangePasswordServices::fromContext(context);
    app::Application* application = context.application;
    state::Container* container = context.container;
    // Without an application these services stay as fromContext() left them. The lambdas hold raw
    // pointers, so the application and container must outlive their use.
    if (application) {
        app::GlobalState* global = &application->globalState();
        panel::ApiService* api = &application->api();
        services.showSnackBar = [global](const QString& text) { global->showNotifier(text); };
        // The client's own sign-out also clears the tickets badge; the local one serves where there is none.
        if (context.clearLocalPanelSession) {
            services.clearLocalPanelSession = context.clearLocalPanelSession;
        } else {
            // The container may be null here; clearLocalSession() then clears only the token.
            services.clearLocalPanelSession = [api, container] { return clearLocalSession(api, container); };
        }
        services.updateTray = [application] { return updateTrayOf(application); };
    }
    services.clearSubscriptionProfile = LoginCompletionSteps::fromContext(context).clearSubscriptionProfile;
    services.restartAtGate = [holder] {
        if (!*holder) {
            return;
        }
        navigation::Navigator* navigator = navigation::Navigator::rootOf(holder->data());
        if (!navigator) {
            return;
        }
        if (navigation::Route* route = navigator->createNamed(screen::routes::gate)) {
            // The predicate accepts no route, so none of the old ones is kept under the gate. The
            // task is tied to the navigator because this page is among the routes removed.
            detached(navigator->pushAndRemoveUntil(route, [](const navigation::Route&) { return false; }), navigator);
        }
    };
    // The controller starts without a parent; the page's constructor adopts it.
    auto* page = new ChangePasswordPage(new ChangePasswordController(std::move(services)), parent);
    *holder = page;
    return page;
}

// Reads the whole state anew each time, so repeated calls do no harm.
void ChangePasswordPage::render()
{
    _current->setErrorText(_controller->currentError());
    _next->setErrorText(_controller->nextError());
    _confirm->setErrorText(_controller->confirmError());
    _submit->setBusy(_controller->submitting());
    // The change is sent as typed: the fields are locked until the answer comes.
    for (AuthTextField* field : {_current, _next, _confirm}) {
        // The same line unlocks the fields on the first changed signal after submitting() turns
        // false, whatever the outcome.
        field->setEnabled(!_controller->submitting());
    }
}

} // namespace korvel::account
