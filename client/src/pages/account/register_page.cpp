/*
 * Shows the sign-up form as a thin view over a controller: edits go straight into the controller's
 * public fields, clicks start its coroutines, and its changed signal runs a render pass that
 * copies the state back into the widgets. While the configuration loads only a progress ring is
 * visible; the first pass after that shapes the rows by the site flags, once. The static factory
 * builds the services before the page exists, so callbacks that need the page reach it through a
 * shared holder filled right after construction. Loading starts after that, because a QCoro task
 * begins running at the call.
 */
#include "pages/account/register_page.h"

#include "app/application.h"
#include "app/global_state.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "pages/account/auth_whitelist_email_field.h"
#include "pages/account/auth_styles.h"
#include "pages/account/auth_widgets.h"
#include "pages/account/email_code_row.h"
#include "pages/account/login_completion.h"
#include "pages/account/register_controller.h"
#include "pages/account/turnstile.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "ui/progress.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel::account {
namespace {

using l10n::texts;

// The picture captcha's tile: the panel's picture covering a rounded box with a thin outline, or a refresh icon
// while there is none. A pale picture is toned down a little in dark, where it stood out as a white patch.
class CaptchaTile : public QToolButton {
public:
    explicit CaptchaTile(QWidget* parent) : QToolButton(parent)
    {
        // The colours are read from the theme at paint time, so a repaint is enough to follow a
        // theme change. The empty qOverload picks the update() without arguments.
        connect(&ui::Theme::app(), &ui::Theme::changed, this, qOverload<>(&QWidget::update));
    }

    // A null pixmap is valid here and brings the refresh icon back.
    void setPicture(const QPixmap& picture)
    {
        _picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const ui::Theme& theme = ui::Theme::of(this);
        // The half-pixel inset puts a 1 px pen on pixel centres, so the antialiased outline stays
        // sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(box, 8, 8);
        painter.fillPath(outline, AuthFormFieldStyle::fill(theme));
        if (!_picture.isNull()) {
            painter.save();
            painter.setClipPath(outline);
            // Scales the picture to cover the tile and centres it, so the overhang is negative and
            // the clip cuts it off. A 120x40 picture in the 104x44 tile grows by 1.1 to 132x44 and
            // is drawn from x = (104 - 132) / 2 = -14, losing 14 px on each side.
            const QSize cover = _picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover);
            if (theme.isDark()) {
                painter.setOpacity(0.82);
            }
            painter.drawPixmap(target, _picture);
            // Drops the clip and the reduced opacity again; otherwise the outline below would be
            // cut at its outer half and dimmed in dark.
            painter.restore();
        } else {
            constexpr int kIcon = 22;
            // The icon is requested at the screen's pixel ratio and placed by its logical size: in
            // the 104x44 tile it starts at (41, 11).
            painter.drawPixmap(
                (width() - kIcon) / 2, (height() - kIcon) / 2,
                assets::iconPixmap(QStringLiteral("refresh"), theme.primary(), kIcon, devicePixelRatioF()));
        }
        // Keyboard focus lights the outline just as hovering does, since this paintEvent replaces
        // the style's own drawing, focus mark included.
        const bool lit = underMouse() || hasFocus();
        painter.setPen(QPen(lit ? theme.primary() : theme.outlineVariant(), lit ? 1.5 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }

private:
    QPixmap _picture;
};

} // namespace

// Builds the whole form with the optional rows hidden, connects it to the controller and renders
// once. The controller must be on the heap and not owned elsewhere, as the page becomes its parent
// and deletes it.
RegisterPage::RegisterPage(RegisterController* controller, bool mobile, QWidget* parent)
    : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("registerPage"));
    _controller->setParent(this);
    AuthPageFrame::Texts frameTexts;
    frameTexts.icon = QStringLiteral("person_add");
    frameTexts.panelTitle = texts().createAccount();
    frameTexts.title = texts().createAccount();
    frameTexts.subtitle = texts().joinUs();
    auto* frame = new AuthPageFrame(frameTexts, this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(frame);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    _loading = new QWidget(content);
    auto* loadingLayout = new QVBoxLayout(_loading);
    auto* ring = new ui::CircularProgress(_loading);
    ring->setFixedSize(36, 36);
    loadingLayout->addWidget(ring, 0, Qt::AlignHCenter);
    auto* loadingText = new QLabel(texts().loadingConfig(), _loading);
    loadingText->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(loadingText);
    contentLayout->addWidget(_loading);

    _form = new QWidget(content);
    auto* layout = new QVBoxLayout(_form);
    layout->setContentsMargins(0, 0, 0, 0);
    // Tighter on the phone, where a form with every site flag on is long.
    layout->setSpacing(mobile ? 10 : 14);
    _banner = new AuthFormErrorBanner(_form);
    layout->addWidget(_banner);
    _email = new AuthWhitelistEmailField(texts().email(), texts().pleaseInputFullEmail(), _form);
    layout->addWidget(_email);
    _password = new AuthTextField(texts().password(), texts().pleaseInputPassword(), true, _form);
    layout->addWidget(_password);
    _invite = new AuthTextField(texts().inviteCodeInput(), texts().inviteCodeInputDesc(), false, _form);
    layout->addWidget(_invite);
    _captchaRow = new QWidget(_form);
    auto* captchaLayout = new QHBoxLayout(_captchaRow);
    captchaLayout->setContentsMargins(0, 0, 0, 0);
    captchaLayout->setSpacing(8);
    _captcha = new AuthTextField(texts().registerCaptcha(), texts().registerCaptchaHint(), false, _captchaRow);
    _captchaTile = new CaptchaTile(_captchaRow);
    _captchaTile->setObjectName(QStringLiteral("captchaTile"));
    _captchaTile->setFixedSize(104, 44);
    _captchaTile->setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the tile when the pointer enters or leaves, which the lit outline in
    // paintEvent depends on.
    _captchaTile->setAttribute(Qt::WA_Hover);
    _captchaTile->setToolTip(texts().registerCaptchaHint());
    captchaLayout->addWidget(_captcha, 1);
    // Level with the field's box, under its label.
    auto* tileColumn = new QVBoxLayout;
    tileColumn->setContentsMargins(0, 0, 0, 0);
    tileColumn->addSpacing(26);
    tileColumn->addWidget(_captchaTile);
    tileColumn->addStretch(1);
    captchaLayout->addLayout(tileColumn);
    // Hidden explicitly, like the Turnstile holder and the code row below, so that showing the
    // form does not reveal it; applyFlags decides whether it appears.
    _captchaRow->hide();
    layout->addWidget(_captchaRow);
    _turnstileHolder = new QWidget(_form);
    new QVBoxLayout(_turnstileHolder);
    _turnstileHolder->layout()->setContentsMargins(0, 0, 0, 0);
    _turnstileHolder->hide();
    layout->addWidget(_turnstileHolder);
    // The row works on the controller's own countdown, a member of the controller, not on a copy.
    _code = new EmailCodeRow(texts().emailVerificationCode(), _controller->countdown(), _form);
    _code->hide();
    layout->addWidget(_code);
    _register = new AuthActionButton(texts().register_(), QStringLiteral("person_add"), _form);
    _register->setObjectName(QStringLiteral("registerButton"));
    layout->addWidget(_register);
    auto* back = new QHBoxLayout;
    back->addStretch(1);
    back->addWidget(new QLabel(texts().alreadyHaveAccount(), _form));
    auto* backButton = makeAuthLinkButton({}, texts().backToLogin(), _form);
    _back = backButton;
    back->addWidget(backButton);
    back->addStretch(1);
    layout->addLayout(back);
    _form->hide();
    contentLayout->addWidget(_form);
    frame->content()->addWidget(content);
    frame->setMobile(mobile);
    frame->addOverlay(makeAuthBackButton(!mobile, nullptr), [](QWidget* w, const QSize&) { w->move(16, 16); });

    // These handlers only store the text. They emit no changed signal, so typing causes no render
    // pass, and an error text stays until the controller next reports a change.
    connect(_email, &AuthTextField::textChanged, this, [this](const QString& t) { _controller->email = t; });
    connect(_password, &AuthTextField::textChanged, this, [this](const QString& t) { _controller->password = t; });
    connect(_invite, &AuthTextField::textChanged, this, [this](const QString& t) { _controller->inviteCode = t; });
    connect(_captcha, &AuthTextField::textChanged, this, [this](const QString& t) { _controller->captcha = t; });
    connect(_code->field(), &AuthTextField::textChanged, this,
            [this](const QString& t) { _controller->emailCode = t; });
    connect(_email, &AuthWhitelistEmailField::suffixChanged, this,
            [this](const QString& suffix) { _controller->selectedSuffix = suffix; });
    // A click handler cannot await, so the controller's coroutines are handed to detached and
    // their outcome comes back through the changed signal. The tile reloads the captcha even while
    // a picture is shown.
    connect(_captchaTile, &QToolButton::clicked, this, [this] { detached(_controller->loadCaptcha(), _controller); });
    connect(_code, &EmailCodeRow::sendRequested, this, [this] { detached(_controller->sendEmailCode(), _controller); });
    connect(_register, &QPushButton::clicked, this, [this] { detached(_controller->submit(), _controller); });
    connect(backButton, &QAbstractButton::clicked, this, [this] {
        // The navigator is looked up at the click, when the page is in its final widget tree;
        // without one the click does nothing.
        if (navigation::Navigator* navigator = navigation::Navigator::of(this)) {
            navigator->maybePop();
        }
    });
    connect(_controller, &RegisterController::inviteCodeFilled, this,
            [this](const QString& code) { _invite->setText(code); });
    connect(_controller, &RegisterController::changed, this, &RegisterPage::render);
    // No changed signal has arrived yet, so the first state is drawn by hand. A new controller
    // starts with configLoading true, which gives the ring and a hidden form.
    render();
}

RegisterPage* RegisterPage::create(const screen::ScreenContext& context, QWidget* parent)
{
    // The services are moved into the controller before there is a page, so their callbacks share
    // this holder and read it when called. The QPointer inside turns null when the page is
    // destroyed and keeps nothing alive.
    auto holder = std::make_shared<QPointer<RegisterPage>>();
    RegisterServices services = RegisterServices::fromContext(context);
    if (context.application) {
        app::GlobalState* global = &context.application->globalState();
        services.showSnackBar = [global](const QString& text) { global->showNotifier(text); };
    }
    services.askTurnstile = [holder](QString key) { return showTessivTurnstileDialog(holder->data(), key); };
    // The completion runs long after create has returned, so it captures a copy and not the
    // reference parameter.
    const screen::ScreenContext copy = context;
    services.completeLogin = [holder, copy] {
        return completePanelLogin(copy, QPointer<QWidget>(holder->data()), PanelLoginNavigation::resetStack);
    };
    Clock& clock = context.application ? context.application->clock() : Clock::system();
    // Read once: a later change of the provider does not relayout this page. Without a container
    // the desktop layout is used.
    const bool mobile = context.container && context.container->read(providers::isMobileViewProvider);
    auto* controller = new RegisterController(std::move(services), clock);
    auto* page = new RegisterPage(controller, mobile, parent);
    *holder = page;
    // Must follow both the page's constructor, which connects the changed signal, and the filling
    // of the holder: the coroutine runs up to its first suspension inside this call and could
    // otherwise signal or ask for the page too early.
    detached(controller->initConfig(), controller);
    // The clipboard is read once, when the page opens, and its text is passed by value so that it
    // outlives the coroutine's delay.
    const QString clipboard = QApplication::clipboard() ? QApplication::clipboard()->text() : QString();
    detached(controller->checkClipboardForInviteCode(clipboard), controller);
    return page;
}

// Shapes the form after the loaded flags. Render calls it a single time, so it must not run while
// the configuration is still loading, when the flags hold only their defaults.
void RegisterPage::applyFlags()
{
    const RegisterSiteFlags& flags = _controller->flags();
    const bool whitelist = !flags.suffixes.isEmpty();
    // An empty selection is passed as no suffix at all, not as an empty one. With an empty suffix
    // list the placeholder asks for the full address.
    _email->setSuffixes(flags.suffixes, _controller->selectedSuffix.isEmpty()
                                            ? std::nullopt
                                            : std::optional<QString>(_controller->selectedSuffix));
    _email->field()->lineEdit()->setPlaceholderText(whitelist ? texts().emailInput() : texts().pleaseInputFullEmail());
    _invite->field()->setLabel(flags.inviteForce ? texts().inviteCodeInputRequired() : texts().inviteCodeInput());
    _invite->field()->lineEdit()->setPlaceholderText(flags.inviteForce ? texts().inviteCodeInputRequiredDesc()
                                                                       : texts().inviteCodeInputDesc());
    _captchaRow->setVisible(flags.pictureCaptcha);
    const QString key = flags.turnstileSiteKey.trimmed();
    // The flag alone is not enough: with a key that is blank after trimming, the holder stays
    // hidden and no widget is created.
    const bool turnstile = flags.turnstile && !key.isEmpty();
    _turnstileHolder->setVisible(turnstile);
    if (turnstile && !_turnstile) {
        // The widget may still deliver a token while the page is being torn down; the QPointer
        // lets the callback drop it once the controller is gone.
        const QPointer<RegisterController> controller(_controller);
        _turnstile = createTessivTurnstileInline(
            key,
            [controller](const QString& token) {
                if (controller) {
                    controller->setTurnstileToken(token);
                }
            },
            _turnstileHolder);
        _turnstileHolder->layout()->addWidget(_turnstile);
    }
    _code->setVisible(flags.emailVerify);
}

void RegisterPage::render()
{
    const bool loading = _controller->configLoading();
    _loading->setVisible(loading);
    _form->setVisible(!loading);
    // The guard limits the flags to the first pass after loading. Later passes, such as those for
    // an error or a new captcha, leave the suffix list, labels and placeholders untouched.
    if (!loading && !_flagsApplied) {
        _flagsApplied = true;
        applyFlags();
    }
    _banner->setMessage(_controller->bannerError().value_or(QString()));
    _email->setErrorText(_controller->emailError());
    _password->setErrorText(_controller->passwordError());
    _invite->setErrorText(_controller->inviteError());
    _captcha->setErrorText(_controller->captchaError());
    _code->field()->setErrorText(_controller->emailCodeError());
    _code->setSending(_controller->codeSending());
    _register->setBusy(_controller->submitting());
    // During a submit only setBusy acts on the button. Otherwise canSubmit decides, which here is
    // false while loading or when no API host was found, so a missing host keeps the button
    // disabled with the banner above.
    if (!_controller->submitting()) {
        _register->setEnabled(_controller->canSubmit());
    }
    // The request is made from the form as it was pressed: nothing in it changes until the request ends.
    for (QWidget* part :
         {static_cast<QWidget*>(_email), static_cast<QWidget*>(_password), static_cast<QWidget*>(_invite), _captchaRow,
          _turnstileHolder, static_cast<QWidget*>(_code), _back}) {
        // Disabling a widget disables its children too, so the captcha row covers both its field
        // and the tile, and no new captcha can be fetched during a submit.
        part->setEnabled(!_controller->submitting());
    }
    const std::optional<QByteArray> image = _controller->captchaImage();
    QPixmap picture;
    if (image) {
        // Bytes that cannot be decoded leave the pixmap null, the same as no image, and the tile
        // then offers the refresh icon.
        picture.loadFromData(*image);
    }
    // The cast holds because the constructor assigns only a CaptchaTile; the member has the base
    // type since that class is local to this source file.
    static_cast<CaptchaTile*>(_captchaTile)->setPicture(picture);
}

} // namespace korvel::account
