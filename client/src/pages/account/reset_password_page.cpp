/*
 * Shows the password reset form over a controller that holds the values and does the requests.
 * Edits are stored in the controller's fields, clicks start its coroutines, and its changed signal
 * triggers a render pass that copies errors and progress back into the widgets. The factory
 * creates the services first and the page last, so the finishing callback finds the page through a
 * shared holder. That callback shows its message and then leaves the page if it still exists.
 */
#include "pages/account/reset_password_page.h"

#include "app/application.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "app/global_state.h"
#include "pages/account/auth_widgets.h"
#include "pages/account/email_code_row.h"
#include "pages/account/password_controllers.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "ui/text_field.h"
#include "util/detached.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel::account {
namespace {

using l10n::texts;

} // namespace

ResetPasswordPage::ResetPasswordPage(ResetPasswordController* controller, bool mobile, QWidget* parent)
    : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("resetPasswordPage"));
    // The page takes ownership here, so the controller must come from the heap without another
    // owner; it is deleted with the page.
    _controller->setParent(this);
    AuthPageFrame::Texts frameTexts;
    frameTexts.icon = QStringLiteral("lock_reset");
    frameTexts.panelTitle = texts().retrievePassword();
    frameTexts.title = texts().retrievePassword();
    frameTexts.subtitle = texts().resetPasswordDesc();
    auto* frame = new AuthPageFrame(frameTexts, this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(frame);

    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    _banner = new AuthFormErrorBanner(form);
    layout->addWidget(_banner);
    _email = new AuthTextField(texts().email(), texts().pleaseInputEmail(), false, form);
    layout->addWidget(_email);
    // The row shares the controller's countdown by reference instead of running its own.
    _code = new EmailCodeRow(texts().emailVerificationCode(), _controller->countdown(), form);
    layout->addWidget(_code);
    _password = new AuthTextField(texts().newPassword(), texts().pleaseInputNewPassword(), true, form);
    layout->addWidget(_password);
    _reset = new AuthActionButton(texts().resetPassword(), QStringLiteral("lock_reset"), form);
    _reset->setObjectName(QStringLiteral("resetButton"));
    layout->addWidget(_reset);
    auto* back = new QHBoxLayout;
    back->addStretch(1);
    back->addWidget(new QLabel(texts().rememberPassword(), form));
    QAbstractButton* backButton = makeAuthLinkButton({}, texts().backToLogin(), form);
    back->addWidget(backButton);
    back->addStretch(1);
    layout->addLayout(back);
    frame->content()->addWidget(form);
    frame->setMobile(mobile);
    frame->addOverlay(makeAuthBackButton(!mobile, nullptr), [](QWidget* w, const QSize&) { w->move(16, 16); });

    connect(_email, &AuthTextField::textChanged, this, [this](const QString& t) { _controller->email = t; });
    connect(_code->field(), &AuthTextField::textChanged, this, [this](const QString& t) { _controller->code = t; });
    connect(_password, &AuthTextField::textChanged, this, [this](const QString& t) { _controller->newPassword = t; });
    connect(_code, &EmailCodeRow::sendRequested, this, [this] { detached(_controller->sendCode(), _controller); });
    // One handler serves both the button and the password field's submitted signal, so both routes
    // start the same reset. It captures only the page, which is also the receiver of both
    // connections, so Qt drops them when the page goes.
    const auto submit = [this] { detached(_controller->resetPassword(), _controller); };
    connect(_reset, &QPushButton::clicked, this, submit);
    connect(_password, &AuthTextField::submitted, this, submit);
    connect(backButton, &QAbstractButton::clicked, this, [this] {
        if (navigation::Navigator* navigator = navigation::Navigator::of(this)) {
            navigator->maybePop();
        }
    });
    connect(_controller, &ResetPasswordController::changed, this, &ResetPasswordPage::render);
    // Draws the starting state, as no changed signal has been sent yet.
    render();
}

ResetPasswordPage* ResetPasswordPage::create(const screen::ScreenContext& context, QWidget* parent)
{
    // Filled only after the page is constructed, since the services must exist before the
    // controller and the controller before the page. It holds a QPointer, so it does not keep the
    // page alive.
    auto holder = std::make_shared<QPointer<ResetPasswordPage>>();
    ResetPasswordServices services = ResetPasswordServices::fromContext(context);
    // Stays null without an application; both callbacks below check it, so messages are then
    // dropped while the rest of the flow goes on.
    app::GlobalState* global = context.application ? &context.application->globalState() : nullptr;
    services.showSnackBar = [global](const QString& text) {
        if (global) {
            global->showNotifier(text);
        }
    };
    // The message comes first and does not depend on the page, so it is shown even if the user has
    // already left.
    services.finished = [holder, global](const QString& text) {
        if (global) {
            global->showNotifier(text);
        }
        // The page may have been destroyed while the request ran; there is then nothing to pop,
        // and going on would look up a navigator from a null widget.
        if (!*holder) {
            return;
        }
        if (navigation::Navigator* navigator = navigation::Navigator::of(holder->data())) {
            navigator->maybePop();
        }
    };
    Clock& clock = context.application ? context.application->clock() : Clock::system();
    // Taken once at creation; without a container the page is laid out as on the desktop.
    const bool mobile = context.container && context.container->read(providers::isMobileViewProvider);
    auto* page = new ResetPasswordPage(new ResetPasswordController(std::move(services), clock), mobile, parent);
    *holder = page;
    return page;
}

// Copies the whole state on every change, so it may be called at any time and in any number. A
// missing banner error becomes an empty string, which also clears an earlier message.
void ResetPasswordPage::render()
{
    _banner->setMessage(_controller->bannerError().value_or(QString()));
    _email->setErrorText(_controller->emailError());
    _code->field()->setErrorText(_controller->codeError());
    _password->setErrorText(_controller->passwordError());
    _code->setSending(_controller->codeSending());
    _reset->setBusy(_controller->submitting());
    // The reset is sent as typed: the form is locked until the answer comes.
    for (QWidget* part :
         {static_cast<QWidget*>(_email), static_cast<QWidget*>(_code), static_cast<QWidget*>(_password)}) {
        // The code row is locked as a whole, its children included, so no new code can be
        // requested during a reset. The pass after submitting turns false unlocks all three again,
        // whether the reset succeeded or not.
        part->setEnabled(!_controller->submitting());
    }
}

} // namespace korvel::account
