/*
 * Builds the sign-in screen from widgets and keeps them in step with a LoginController, which
 * holds the state and the texts shown for it. LoginPage::create makes the services first, then the
 * controller, then the page, then the toolbar; a shared holder lets the services reach the page
 * that comes after them. Typing and clicks go from the widgets to the controller, and its changed
 * signal comes back to render, which reads the getters again. A countdown tick takes the shorter
 * way to renderCountdown, which also places the status corner and therefore runs on a resize too.
 */
#include "pages/account/login_page.h"

#include "app/application.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "pages/account/auth_widgets.h"
#include "pages/account/login_completion.h"
#include "pages/account/login_controller.h"
#include "pages/account/login_toolbar.h"
#include "app/global_state.h"
#include "util/common_print.h"
#include "pages/account/turnstile.h"
#include "pages/screen/window_routes.h"
#include "panel/config_service.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "ui/button.h"
#include "ui/progress.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QAbstractButton>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel::account {
namespace {

using l10n::texts;

// The year stays the one of the first call for as long as the process runs.
QString rightsFooter()
{
    // Computed once, at first use.
    static const int year = QDate::currentDate().year();
    // The year is filled in by a call of its own; the brand and the rights text then go in
    // together in one pass, so a "%3" inside the brand would not be taken for a marker.
    return QStringLiteral("© %1 %2 %3").arg(year).arg(brandShortTitle(), texts().rightsReserved());
}

// The switch has no default, so a compiler can warn when a new icon kind is added. errorOutline
// leaves the switch and shares the final return, which also gives a value outside the enum a name.
QString iconName(ConfigErrorIcon icon)
{
    switch (icon) {
    case ConfigErrorIcon::settingsSuggest:
        return QStringLiteral("settings_suggest");
    case ConfigErrorIcon::cloudOff:
        return QStringLiteral("cloud_off");
    case ConfigErrorIcon::lock:
        return QStringLiteral("lock");
    case ConfigErrorIcon::errorOutline:
        break;
    }
    return QStringLiteral("error_outline");
}

// A rounded badge in the primary colour.
class Badge : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is read from the theme at each paint, so a theme change needs a repaint and
        // no stored brush. With the radius capped at 16, a badge 32 high gets full half circles,
        // while a wrapped chip 52 high still gets 16 and not 26.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::Theme::of(this).primary());
        // A pill on one line; a chip whose text wraps keeps the pill's corners.
        const qreal radius = std::min(height() / 2.0, 16.0);
        painter.drawRoundedRect(rect(), radius, radius);
    }
};

// A turning ring for the primary badges of the status corner, in the colour drawn on primary (set by render).
ui::CircularProgress* badgeRing(QWidget* parent, const QString& name)
{
    // The size is fixed at 20 because the badges place the ring by hand and renderCountdown counts
    // 20 for it in the chip's width.
    auto* ring = new ui::CircularProgress(parent);
    ring->setObjectName(name);
    ring->setFixedSize(20, 20);
    return ring;
}

// Works with parts of the context absent: without an application there is no configuration, so the
// customer-service button stays hidden, and without a view factory the theme menu has no entry for
// the full settings.
QWidget* makeLoginToolbar(const screen::ScreenContext& context, QWidget* page, bool desktop)
{
    panel::ConfigService* config = context.application ? &context.application->configService() : nullptr;
    // The predicate must be complete before the toolbar is made, because the toolbar's constructor
    // renders and asks it at once. It holds a bare pointer, so the configuration service has to
    // outlive this controller.
    auto* controller = new LoginToolbarController(context.container, [config] {
        if (!config) {
            return false;
        }
        const std::optional<RemoteConfig> current = config->currentConfig();
        // An endpoint of nothing but spaces counts as none, so the button is not shown for it.
        return current && !current->customerServiceEndpoint.trimmed().isEmpty();
    });
    auto* toolbar = new LoginPageToolbar(controller, desktop, page);
    // The toolbar's constructor needs the controller first, so the parent can be set only now;
    // from here on the controller is deleted with the toolbar.
    controller->setParent(toolbar);
    if (context.view) {
        // A copy of the factory goes into the closure, since the context is only a reference and
        // the menu may open long after this function has returned.
        const std::function<QWidget*(screen::ViewName, QWidget*)> view = context.view;
        toolbar->buildThemeView = [view](QWidget* parent) { return view(screen::ViewName::theme, parent); };
    }
    if (config) {
        // The endpoint may arrive or vanish after the toolbar was drawn; this makes the toolbar
        // ask the predicate again.
        QObject::connect(config, &panel::ConfigService::remoteConfigChanged, controller,
                         &LoginToolbarController::remoteConfigChanged);
        app::GlobalState* global = context.application ? &context.application->globalState() : nullptr;
        // Read at the click and not stored here, so the button acts on the configuration of that
        // moment.
        toolbar->remoteConfig = [config] { return config->currentConfig(); };
        toolbar->showMessage = [global](const QString& text) {
            if (global) {
                global->showNotifier(text);
            }
        };
        if (context.view) {
            const std::function<QWidget*(screen::ViewName, QWidget*)> view = context.view;
            toolbar->buildCustomerServiceView = [view](QWidget* parent) {
                return view(screen::ViewName::customerService, parent);
            };
        }
    }
    return toolbar;
}

} // namespace

LoginPage::LoginPage(LoginController* controller, bool mobile, QWidget* parent)
    : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("loginPage"));
    // The controller arrives without a parent and is deleted with the page from here on.
    _controller->setParent(this);
    AuthPageFrame::Texts frameTexts;
    frameTexts.icon = QStringLiteral("shield");
    frameTexts.panelTitle = brandShortTitle();
    frameTexts.title = texts().login();
    frameTexts.subtitle = texts().welcomeBackPleaseLoginYourAccount();
    frameTexts.footer = rightsFooter();
    frameTexts.brandTitle = true;
    frameTexts.headerSubtitle = texts().joinUs();
    // The phone's header names the brand alone; the shield stays on the wide layout's left pane.
    frameTexts.mobileIcon = false;
    _frame = new AuthPageFrame(frameTexts, this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(_frame);

    QWidget* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _banner = new AuthFormErrorBanner(form);
    layout->addWidget(_banner);
    layout->addSpacing(16);
    _email = new AuthTextField(texts().email(), texts().pleaseInputYourEmail(), false, form);
    _email->field()->lineEdit()->setObjectName(QStringLiteral("loginEmail"));
    _email->field()->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(_email);
    // Both spacers belong to the layout and are kept as members so that setMobile can resize them.
    // The heights given here are those of the wide layout.
    _beforePassword = new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addSpacerItem(_beforePassword);
    _password = new AuthTextField(texts().password(), texts().pleaseInputPassword(), true, form);
    _password->field()->lineEdit()->setObjectName(QStringLiteral("loginPassword"));
    layout->addWidget(_password);
    _afterPassword = new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addSpacerItem(_afterPassword);
    _login = new AuthActionButton(texts().login(), QStringLiteral("login"), form);
    _login->setObjectName(QStringLiteral("loginButton"));
    layout->addWidget(_login);
    layout->addSpacing(12);
    auto* links = new QHBoxLayout;
    QAbstractButton* registerButton = makeAuthLinkButton(QStringLiteral("person_add"), texts().registerAccount(), form);
    registerButton->setObjectName(QStringLiteral("registerLink"));
    QAbstractButton* forgotButton = makeAuthLinkButton(QStringLiteral("help_outline"), texts().forgotPassword(), form);
    forgotButton->setObjectName(QStringLiteral("forgotLink"));
    _links = {registerButton, forgotButton};
    _registerLink = registerButton;
    _forgotLink = forgotButton;
    links->addWidget(registerButton);
    links->addStretch(1);
    links->addWidget(forgotButton);
    layout->addLayout(links);
    _frame->content()->addWidget(form);
    // Tab goes from the email to the password and on to the login button; the pairs are set in
    // that order because each one continues the chain of the one before.
    setTabOrder(_email->field()->lineEdit(), _password->field()->lineEdit());
    setTabOrder(_password->field()->lineEdit(), _login);

    // The configuration status corner, top right.
    _status = new QWidget;
    // Holds three badges in a row. render shows the busy badge for a load without a shown problem,
    // or the retry badge once there is a problem; renderCountdown decides on the chip between
    // them.
    _status->setObjectName(QStringLiteral("configStatus"));
    auto* statusRow = new QHBoxLayout(_status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(8);
    _busyBadge = new Badge(_status);
    _busyBadge->setFixedSize(40, 32);
    _busyRing = badgeRing(_busyBadge, QStringLiteral("configBusyRing"));
    // Centres the ring of 20 by 20 in the badge of 40 by 32: (40 - 20) / 2 = 10 and (32 - 20) / 2
    // = 6.
    _busyRing->move(10, 6);
    // The countdown chip: a small ring, then the seconds left and the attempt.
    _countdownChip = new Badge(_status);
    _countdownChip->setObjectName(QStringLiteral("countdownChip"));
    auto* chipRow = new QHBoxLayout(_countdownChip);
    // These margins, the spacing and the ring's width are added up again as kChipChrome in
    // renderCountdown; change them together, or the width reserved for the text no longer matches
    // the chip.
    chipRow->setContentsMargins(8, 6, 14, 6);
    chipRow->setSpacing(6);
    _countdownRing = badgeRing(_countdownChip, QStringLiteral("countdownRing"));
    chipRow->addWidget(_countdownRing);
    _countdownText = new QLabel(_countdownChip);
    _countdownText->setObjectName(QStringLiteral("countdownText"));
    chipRow->addWidget(_countdownText);
    auto* retryBadge = new Badge(_status);
    // The width of 40 is repeated as kRetryBadge in renderCountdown. render hides and shows this
    // badge as the button's parent widget, so the button must stay its direct child.
    retryBadge->setFixedSize(40, 32);
    _retry = new QToolButton(retryBadge);
    _retry->setObjectName(QStringLiteral("configRetry"));
    _retry->setGeometry(4, 0, 32, 32);
    _retry->setAutoRaise(true);
    _retry->setCursor(Qt::PointingHandCursor);
    // The button's icon and, while a load runs, a ring in its place, drawn over it in the badge's own colours
    // (the style would tint a tool button's icon for a plain ground).
    _retryIcon = new QLabel(retryBadge);
    _retryIcon->setObjectName(QStringLiteral("configRetryIcon"));
    _retryIcon->setGeometry(10, 6, 20, 20);
    // The label covers the button, so it has to let the mouse through or clicks on the icon would
    // never reach the button.
    _retryIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    _retryProgress = badgeRing(retryBadge, QStringLiteral("configRetryRing"));
    // The same widget under two members: one as a plain widget for showing and placing, one with
    // its own type for the accessor.
    _retryRing = _retryProgress;
    _retryRing->move(10, 6);
    _retryRing->setAttribute(Qt::WA_TransparentForMouseEvents);
    statusRow->addWidget(_busyBadge);
    statusRow->addWidget(_countdownChip);
    statusRow->addWidget(retryBadge);
    // Placed with the chip: beside the toolbar, or in a row of its own under it.
    _frame->addOverlay(_status, [this](QWidget*, const QSize&) { renderCountdown(); });

    // The setters store the text and emit nothing, so typing does not run render for each key.
    connect(_email, &AuthTextField::textChanged, _controller, &LoginController::setEmail);
    connect(_password, &AuthTextField::textChanged, _controller, &LoginController::setPassword);
    // Enter moves on from the email to the password, and from the password it submits the form.
    connect(_email, &AuthTextField::submitted, this, [this] { _password->setFocus(); });
    connect(_password, &AuthTextField::submitted, this, &LoginPage::submit);
    connect(_login, &QPushButton::clicked, this, &LoginPage::submit);
    connect(_retry, &QToolButton::clicked, _controller, &LoginController::retryNow);
    connect(registerButton, &QAbstractButton::clicked, this, [this] {
        // Looked up at the click through the widget tree; a page that sits under no navigator
        // ignores the link.
        if (navigation::Navigator* navigator = navigation::Navigator::of(this)) {
            detached(navigator->pushNamed(screen::routes::registration), navigator);
        }
    });
    connect(forgotButton, &QAbstractButton::clicked, this, [this] {
        if (navigation::Navigator* navigator = navigation::Navigator::of(this)) {
            detached(navigator->pushNamed(screen::routes::resetPassword), navigator);
        }
    });
    connect(_controller, &LoginController::changed, this, &LoginPage::render);
    connect(_controller, &LoginController::countdownChanged, this, &LoginPage::renderCountdown);
    // The way back from the controller into the fields, for saved credentials. A field that
    // already holds the text is not written again.
    connect(_controller, &LoginController::fieldsPrefilled, this, [this] {
        if (_email->text() != _controller->email()) {
            _email->setText(_controller->email());
        }
        if (_password->text() != _controller->password()) {
            _password->setText(_controller->password());
        }
    });
    connect(&ui::Theme::app(), &ui::Theme::changed, this, &LoginPage::render);
    setMobile(mobile);
    // Comes after the connections, so signals sent during open() already reach the page. The
    // render that follows draws the first state even when open() has emitted nothing.
    _controller->open();
    render();
}

// The order matters: the controller needs its services when it is made, and the page needs the
// controller. Both are handed over by parent, so the caller looks after the returned page alone.
LoginPage* LoginPage::create(const screen::ScreenContext& context, QWidget* parent)
{
    // The page's own services (the captcha dialog, the completion) reach it through a holder set once it exists.
    auto holder = std::make_shared<QPointer<LoginPage>>();
    LoginServices services = LoginServices::fromContext(context);
    // The holder is read at the time of the call. It is a guarded pointer, so it gives null before
    // the page is stored in it and again after the page has been destroyed.
    services.askTurnstile = [holder](QString siteKey) { return showTessivTurnstileDialog(holder->data(), siteKey); };
    // The completion runs long after create has returned, so it keeps a context of its own instead
    // of the caller's reference.
    const screen::ScreenContext copy = context;
    services.completeLogin = [holder, copy] {
        return completePanelLogin(copy, QPointer<QWidget>(holder->data()), PanelLoginNavigation::replace);
    };
    // The controller keeps the clock by reference, so the clock has to outlive it.
    Clock& clock = context.application ? context.application->clock() : Clock::system();
    auto* controller = new LoginController(std::move(services), clock);
    const bool mobile = context.container && context.container->read(providers::isMobileViewProvider);
    // The constructor already calls open(), while the holder is still empty; a service called
    // directly from there would find no page.
    auto* page = new LoginPage(controller, mobile, parent);
    *holder = page;
    if (context.application) {
        // The controller is the receiver, so the connection ends with it when the page is deleted.
        QObject::connect(&context.application->configService(), &panel::ConfigService::remoteConfigChanged, controller,
                         &LoginController::remoteConfigChanged);
    }
    if (context.container) {
        context.container->changes(providers::isMobileViewProvider, page, [page](bool m) { page->setMobile(m); });
    }
    page->setToolbar(makeLoginToolbar(context, page, !mobile));
    return page;
}

// Called once by the constructor and again whenever the view switches between phone and wide
// layout, so it sets the values of both layouts and not just the difference.
void LoginPage::setMobile(bool mobile)
{
    _frame->setMobile(mobile);
    // The phone's card is tighter around the password field.
    _beforePassword->changeSize(0, mobile ? 14 : 16, QSizePolicy::Minimum, QSizePolicy::Fixed);
    _afterPassword->changeSize(0, mobile ? 12 : 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (QWidget* form = _password->parentWidget(); form && form->layout()) {
        // A spacer resized after it was added has no effect until its layout is invalidated.
        form->layout()->invalidate();
    }
    if (!mobile) {
        // The focus is set in a later turn of the event loop, because this also runs inside the
        // constructor, before the page is shown. The line edit may be gone by then, hence the
        // guarded pointer.
        QPointer<QLineEdit> edit = _email->field()->lineEdit();
        QMetaObject::invokeMethod(
            this,
            [edit] {
                if (edit) {
                    edit->setFocus();
                }
            },
            Qt::QueuedConnection);
    }
}

void LoginPage::setToolbar(QWidget* toolbar)
{
    // Kept because render locks the language button through it and renderCountdown measures the
    // status corner against its geometry.
    _toolbar = toolbar;
    _frame->addOverlay(toolbar, [](QWidget* overlay, const QSize&) {
        // Sized before it is placed, so the geometry that renderCountdown reads is the current
        // one. A toolbar 40 high then covers 16 to 56 from the top.
        overlay->adjustSize();
        overlay->move(16, 16);
    });
}

// Shared by the login button and Enter in the password field. Nothing is passed on, because the
// controller already has both texts from its setters.
void LoginPage::submit() { detached(_controller->login(), _controller); }

// Draws the whole state anew from the controller's getters, so it can run at any time and in any
// number. It holds no state of its own.
void LoginPage::render()
{
    const std::optional<QString> message = _controller->errorMessage();
    _banner->setMessage(message.value_or(QString()), iconName(_controller->errorIcon()), _controller->bannerDetail());
    _email->setErrorText(_controller->emailError());
    _password->setErrorText(_controller->passwordError());
    const bool signingIn = _controller->loginRunning();
    // A running sign-in wins over a loading configuration: the button is busy without a text for
    // the first and names the load for the second.
    if (signingIn) {
        _login->setBusy(true);
    } else if (_controller->waitingForConfig()) {
        _login->setBusy(true, texts().loadingConfig());
    } else {
        _login->setBusy(false);
    }
    // Edits or a page change would race the sign-in that runs: locked until it ends. Typing stays open while the
    // configuration loads.
    _email->setEnabled(!signingIn);
    _password->setEnabled(!signingIn);
    for (QWidget* link : _links) {
        link->setEnabled(!signingIn);
    }
    // A new language builds the page again, which would drop the sign-in that runs; the theme and the chat stay.
    if (auto* toolbar = qobject_cast<LoginPageToolbar*>(_toolbar)) {
        // During the constructor's render no toolbar is set yet; the cast then gives null and this
        // is skipped.
        toolbar->languageButton()->setEnabled(!signingIn);
    }
    const bool loading = _controller->configLoading();
    const bool problem = _controller->configProblemShown();
    // With a load and no problem only the busy badge shows; with a problem the retry badge shows,
    // and a load then turns its icon into a ring; with neither the whole corner is hidden.
    _status->setVisible(loading || problem);
    _busyBadge->setVisible(loading && !problem);
    _retry->parentWidget()->setVisible(problem);
    // Locked while a load runs, so a second click cannot start another one beside it.
    _retry->setEnabled(!loading);
    _retry->setToolTip(_controller->retryTooltip());
    // White on the light theme's primary; the dark theme's primary is light, so its on-primary keeps the contrast.
    const QColor onBadge = ui::Theme::of(this).onPrimary();
    _retryIcon->setPixmap(assets::iconPixmap(QStringLiteral("refresh"), onBadge, 20, devicePixelRatioF()));
    _retryIcon->setVisible(!loading);
    // Icon and ring share one place on top of the button; raising them keeps them above it
    // whichever of the two is visible.
    _retryIcon->raise();
    _retryRing->setVisible(loading);
    _retryRing->raise();
    // Finds the rings of all three badges, however deep they sit, so each follows a theme change.
    for (auto* ring : _status->findChildren<ui::CircularProgress*>()) {
        ring->setColor(onBadge);
    }
    QPalette chipText = _countdownText->palette();
    chipText.setColor(QPalette::WindowText, onBadge);
    _countdownText->setPalette(chipText);
    // Must come last: the visibility set above changes the corner's size, and this measures and
    // places it.
    renderCountdown();
}

void LoginPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Whether the corner fits beside the toolbar depends on the page's width, so the choice is
    // made again for each size.
    renderCountdown();
}

// Works in a fixed order: text and visibility first, then the choice between one row and two, then
// the sizes, then the position, and last the inset of the page's column. Each step uses the
// results of the ones before.
void LoginPage::renderCountdown()
{
    const QString text = _controller->countdownText();
    _countdownText->setText(text);
    _countdownChip->setToolTip(text);
    _countdownChip->setVisible(!text.isEmpty() && _controller->configProblemShown());
    // The corner sits beside the toolbar when it fits there; otherwise it takes a row of its own under the toolbar,
    // where the chip's text may wrap, and the page's column moves down to keep clear of it.
    constexpr int kEdge = 16;
    // Also the spacing of the status row, between the chip and the retry badge.
    constexpr int kGap = 8;
    constexpr int kChipChrome = 8 + 20 + 6 + 14; // margins, ring and spacing around the text
    constexpr int kRetryBadge = 40;
    // QRect::right() is the last pixel inside, so one is added to get the edge. Zero stands for no
    // toolbar or a hidden one.
    const int toolbarRight = _toolbar && !_toolbar->isHidden() ? _toolbar->geometry().right() + 1 : 0;
    const int textWidth = _countdownText->fontMetrics().horizontalAdvance(text) + 1;
    // isVisibleTo gives the answer the chip would have if the page were shown, so this also works
    // before the first show. A text of 120 makes 48 + 120 + 8 + 40 = 216.
    const int corner = (_countdownChip->isVisibleTo(this) ? kChipChrome + textWidth + kGap : 0) + kRetryBadge;
    // On a page 400 wide with the toolbar ending at 170, 400 - 16 - 178 = 206 is free, so a corner
    // of 216 goes to its own row.
    const bool beside = corner <= width() - kEdge - std::max(toolbarRight + kGap, kEdge);
    // The text's room in a row of its own: a page 400 wide leaves 272, so a text of 120 stays on
    // one line; a page 200 wide leaves 72 and it wraps. Never below zero, for a page that is still
    // tiny.
    const int widest = std::max(0, width() - 2 * kEdge - kRetryBadge - kGap - kChipChrome);
    _countdownText->setWordWrap(!beside);
    _countdownText->setFixedWidth(beside ? textWidth : std::min(textWidth, widest));
    // The chip fits the text now shown: the layouts would otherwise answer with the size of an earlier text until
    // their next pass, cutting a longer text or leaving room after a shorter one.
    _countdownText->adjustSize();
    _countdownChip->layout()->invalidate();
    _countdownChip->adjustSize();
    _status->layout()->invalidate();
    _status->adjustSize();
    // For a toolbar from 16 to 56 the second row starts at 56 + 8 = 64.
    const int top = beside || toolbarRight == 0 ? kEdge : _toolbar->geometry().bottom() + 1 + kGap;
    if (QWidget* frame = _status->parentWidget()) {
        // Aligned to the right edge by the corner's own width, so it has to follow the adjustSize
        // calls above.
        _status->move(frame->width() - _status->width() - kEdge, top);
    }
    // A hidden corner must not push the column down. For a visible one at 64 and 32 high the inset
    // is 64 + 32 + 16 - 72 = 40.
    const bool ownRow = _status->isVisibleTo(this) && top != kEdge;
    // The column starts 72 down, 16 under the toolbar; as far under the corner's own row.
    _frame->setTopInset(ownRow ? top + _status->height() + kEdge - 72 : 0);
}

} // namespace korvel::account
