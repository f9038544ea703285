/*
 * Shows the balance top-up as a page: the balance card, the amount and method form, and a bar with
 * the summary and the submit button. build() makes the fixed widgets once and connects them to a
 * BalanceRechargeController, which holds the state. Input goes to the controller, its changed()
 * signal leads to render(), and render() writes the state back into the widgets. Method tiles and
 * summary rows are made anew as needed, while the painted parts read the theme when they draw. The
 * page is also the controller's host: it shows messages, supplies the checkout host and closes its
 * own route once paid.
 */
#include "pages/commerce/balance_recharge_page.h"
#include "pages/commerce/commerce_labels.h"
#include "pages/commerce/payment_method_icon.h"
#include "pages/commerce/payment_method_tile.h"

#include "app/application.h"
#include "app/checkout_host.h"
#include "app/global_state.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "pages/commerce/commerce_checkout.h"
#include "pages/commerce/commerce_routes.h"
#include "pages/screen/readable_colour.h"
#include "panel/api_service.h"
#include "panel/session_expiry.h"
#include "providers/panel_notifiers.h"
#include "ui/accent.h"
#include "ui/color_ext.h"
#include "ui/button.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/status_view.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QLinearGradient>
#include <QPainterPath>
#include <QValidator>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvel::commerce {
namespace {

using l10n::texts;

// Keeps the amount field an amount. A plain validator refuses an edit whole, a paste of "12.345" included; this one
// keeps of what is typed or pasted the leading part that fits.
class AmountValidator : public QValidator {
public:
    using QValidator::QValidator;

    // Rewrites the text and cursor in place instead of refusing. The result is Acceptable in every
    // case, also for an empty text or "12.", because QLineEdit emits returnPressed only for
    // acceptable input, and Enter has to reach submit(), which explains what is missing.
    State validate(QString& input, int& pos) const override
    {
        if (!isAmountText(input)) {
            const AmountEdit fitted = fitAmountEdit(_last, input, pos);
            input = fitted.text;
            pos = fitted.cursor;
        }
        // Remembers the text after the cut, not the one typed, because the next edit starts from
        // what the field then shows. Pasting "12.345" into an empty field stores "12.34".
        _last = input;
        return Acceptable;
    }

private:
    mutable QString _last; // the field's text after the edit before
};

// The balance card: the accent container with two translucent white circles over its top-right and bottom-left
// corners, cut off by its rounded edge. Painted, so that it follows the theme.
class BalanceHero : public QFrame {
public:
    explicit BalanceHero(QWidget* parent) : QFrame(parent) { setObjectName(QStringLiteral("hero")); }

    // FormCard draws its corners with it too, so both cards change together.
    static constexpr int kRadius = 16;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ui::Theme& theme = ui::Theme::of(this);
        const ui::AccentRoles accent = ui::accentRoles(theme);
        const QColor ground = theme.color(accent.container);
        const QColor ink = theme.color(accent.onContainer);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(card, ground);
        // Clips to the rounded card before the circles are drawn; both reach past its edges and
        // would otherwise paint over the corners.
        painter.setClipPath(card);
        painter.setPen(Qt::NoPen);
        QColor bubble(Qt::white);
        bubble.setAlphaF(bubbleAlpha(ground, ink, 0.14));
        painter.setBrush(bubble);
        // The circle sticks out 20 to the right and 24 at the top: on a card 300 wide it runs from
        // x 232 to 320 and from y -24 to 64.
        painter.drawEllipse(QRectF(width() - 88 + 20, -24, 88, 88));
        bubble.setAlphaF(bubbleAlpha(ground, ink, 0.10));
        painter.setBrush(bubble);
        // This one sticks out 28 to the left and 36 below: on a card 120 high it runs from y 46 to
        // 156.
        painter.drawEllipse(QRectF(-28, height() - 110 + 36, 110, 110));
    }

private:
    // The card's texts run over the bubbles: white up to wanted, but no more than leaves them at 4.5:1 there.
    static double bubbleAlpha(const QColor& ground, const QColor& ink, double wanted)
    {
        // Tries wanted first and goes down in steps of 0.01 until the ink reaches the ratio on the
        // blended colour. The bound of 0.005 rather than 0 absorbs the rounding of repeated
        // subtraction; if no step passes, 0 makes the bubble invisible.
        for (double alpha = wanted; alpha > 0.005; alpha -= 0.01) {
            if (ui::color_ext::contrastRatio(ink, ui::color_ext::blend(ground, Qt::white, alpha)) >= 4.5) {
                return alpha;
            }
        }
        return 0;
    }
};

// The wallet before the card's title, in the card's ink; painted, so that it follows the theme.
class WalletMark : public QWidget {
public:
    explicit WalletMark(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("walletIcon"));
        setFixedSize(kSize, kSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ui::Theme& theme = ui::Theme::of(this);
        // The pixmap is asked for with the device pixel ratio, so it stays sharp on a scaled
        // screen while it covers the same 20 by 20 logical pixels.
        QPainter(this).drawPixmap(0, 0,
                                  assets::iconPixmap(QStringLiteral("account_balance_wallet"),
                                                     theme.color(ui::accentRoles(theme).onContainer), kSize,
                                                     devicePixelRatioF()));
    }

private:
    static constexpr int kSize = 20;
};

// A section's caption: a small primary icon before the bold text.
QWidget* sectionLabel(const QString& icon, const QString& text, const QString& name, QWidget* parent,
                      QList<QLabel*>& icons)
{
    auto* section = new QWidget(parent);
    section->setObjectName(name);
    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel* mark = themedIconLabel(icon, ui::ColorRole::primary, 20, section);
    mark->setObjectName(QStringLiteral("sectionIcon"));
    row->addWidget(mark);
    // The icon also goes into the caller's list, through which the page keeps hold of the icons of
    // both sections.
    icons.append(mark);
    QLabel* caption = textLabel(text, section, ui::TextRole::titleMedium, QColor(), true);
    followThemeColour(caption, ui::ColorRole::onSurface);
    row->addWidget(caption, 1);
    return section;
}

// In place of the tiles when no method may pay a top-up: the info mark and the text on the error block, painted
// and coloured from the theme so that a switch restyles it in place.
class NoMethodBox : public QFrame {
public:
    explicit NoMethodBox(QWidget* parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("noPaymentMethod"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        QLabel* mark = themedIconLabel(QStringLiteral("info"), ui::ColorRole::onErrorContainer, 20, this);
        mark->setObjectName(QStringLiteral("noPaymentMethodIcon"));
        // The box offers its two labels as plain pointers, which renderMethods() copies into
        // _noMethod. They are children, so they live as long as the box.
        shownIcon = mark;
        row->addWidget(mark, 0, Qt::AlignTop);
        QLabel* text = textLabel(texts().noPaymentMethod(), this, ui::TextRole::bodyMedium, QColor());
        text->setObjectName(QStringLiteral("noPaymentMethodText"));
        shownText = text;
        followThemeColour(text, ui::ColorRole::onErrorContainer);
        row->addWidget(text, 1);
    }

    QLabel* shownIcon = nullptr; // child
    QLabel* shownText = nullptr; // child

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(screen::errorBlock(ui::Theme::of(this)).fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The form's card: a rounded surface with a thin outline, the hero's radius; painted, so that it follows the theme.
class FormCard : public QFrame {
public:
    explicit FormCard(QWidget* parent) : QFrame(parent) { setObjectName(QStringLiteral("formCard")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ui::Theme& theme = ui::Theme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.outlineVariant(), 1));
        painter.setBrush(theme.surfaceContainerLow());
        // Moves the path in by half the pen's width, so the 1 pixel outline falls wholly inside
        // the widget instead of being cut in half at its edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), BalanceHero::kRadius,
                                BalanceHero::kRadius);
    }
};

// The amount's box: the currency symbol and the bare field on one rounded ground, the symbol centred on the typed
// figures' line. While the field has the focus the outline turns primary and 1.5 wide.
class AmountBox : public QWidget {
public:
    explicit AmountBox(const QString& hint, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("amountBox"));
        setMinimumHeight(56);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(8);
        currency = textLabel({}, this, ui::TextRole::titleLarge, QColor(), true, false);
        currency->setObjectName(QStringLiteral("currency"));
        followThemeColour(currency, ui::ColorRole::primary);
        row->addWidget(currency, 0, Qt::AlignVCenter);
        edit = new QLineEdit(this);
        // The box draws the outline, not the line edit.
        edit->setProperty("korvelBare", true);
        edit->setFrame(false);
        edit->setPlaceholderText(hint);
        edit->setFont(ui::Theme::of(this).font(ui::TextRole::titleMedium));
        edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        row->addWidget(edit, 1, Qt::AlignVCenter);
        // Focus events go to the line edit, but the outline that depends on them is painted by the
        // box, so the box has to watch the field.
        edit->installEventFilter(this);
        // Has to follow the creation of edit, whose palette it sets; the connection below repeats
        // it at each theme change.
        restyle();
        connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] { restyle(); });
    }

    QLabel* currency;
    QLineEdit* edit;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            update();
        }
        // The event is passed on rather than consumed, so the field still handles its own focus
        // change.
        return QWidget::eventFilter(watched, event);
    }

    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        // The outline is drawn differently while disabled, and the page disables the box during a
        // submit, so the change calls for a repaint.
        if (event->type() == QEvent::EnabledChange) {
            update();
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        const ui::Theme& theme = ui::Theme::of(this);
        const bool focused = edit->hasFocus();
        QColor outline = focused ? theme.primary() : theme.outline();
        // Comes after the choice by focus and overrides it, so a disabled box is faint whichever
        // colour was picked.
        if (!isEnabled()) {
            outline = theme.onSurface();
            outline.setAlphaF(0.12);
        }
        const qreal width = focused ? 1.5 : 1.0;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(outline, width));
        painter.setBrush(theme.surfaceContainerLowest());
        // Half the pen's width, 0.75 with the focus and 0.5 without, keeps the line inside the
        // widget at both widths.
        const qreal inset = width / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
    }

private:
    void restyle()
    {
        const ui::Theme& theme = ui::Theme::of(this);
        QPalette p = edit->palette();
        // A transparent base lets the rounded ground painted by the box show through; an opaque
        // one would lay a rectangle over it.
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, theme.onSurface());
        p.setColor(QPalette::PlaceholderText, theme.onSurfaceVariant());
        edit->setPalette(p);
        update();
    }
};

// The bar the submit button stands on: the surface, with a soft shadow along its top edge while the form scrolls
// under it (none while the whole form shows above it).
class SubmitBar : public QWidget {
public:
    static constexpr int kShadow = 6;

    SubmitBar(QScrollArea* form, QWidget* parent) : QWidget(parent), _form(form)
    {
        setObjectName(QStringLiteral("submitBar"));
        // Whether the shadow shows depends on the scroll range, which changes with the form's
        // content and the window's height without the bar itself changing, so the bar has to be
        // told to repaint.
        connect(form->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ui::Theme& theme = ui::Theme::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), theme.surface());
        // A maximum of 0 means the form fits and nothing lies under the bar. The QPointer turns
        // null if the scroll area is destroyed before the bar, and then the plain surface is
        // enough.
        if (!_form || _form->verticalScrollBar()->maximum() == 0) {
            return;
        }
        QLinearGradient shade(0, 0, 0, kShadow);
        QColor dark = theme.shadow();
        dark.setAlphaF(theme.isDark() ? 0.45 : 0.10);
        shade.setColorAt(0, dark);
        // Ends on the same colour with no opacity, so the shade fades over its 6 pixels without
        // shifting in hue.
        dark.setAlphaF(0);
        shade.setColorAt(1, dark);
        painter.fillRect(QRect(0, 0, width(), kShadow), shade);
        painter.fillRect(QRect(0, 0, width(), 1), theme.outlineVariant());
    }

private:
    QPointer<QScrollArea> _form;
};

// Binds the controller's services to the running application and its state. A part the context
// lacks leaves its services unset, and the controller tests the optional callbacks before calling
// them. The lambdas hold plain pointers, so the application and the container have to outlive the
// controller.
BalanceRechargeController::Services rechargeServicesOf(const screen::ScreenContext& context)
{
    BalanceRechargeController::Services s;
    if (context.application) {
        app::Application* application = context.application;
        s.api = &application->api();
        s.runner = &application->checkoutRunner();
        s.isTessiv = [application] { return application->api().isTessiv(); };
    }
    if (context.container) {
        state::Container* container = context.container;
        s.currencySymbol = [container] { return container->read(providers::currencySymbolProvider); };
        s.userInfo = [container] { return container->read(providers::userInfoProvider); };
        s.updateUserInfo = [container](const UserInfo& info) {
            container->notifier(providers::userInfoStateProvider).updateUserInfo(info);
        };
        s.refetchUserInfo = [container] {
            // Not awaited: the page closes at once.
            detached(container->notifier(providers::userInfoStateProvider).fetchUserInfo(), LifetimeWatch{},
                     "the account after a top-up");
        };
        s.notifyPaymentSuccess = [container] {
            container->notifier(providers::panelRefreshSignalProvider).notifyPaymentSuccess();
        };
        s.sessionExpired = [container] { return expireSession(container); };
    }
    return s;
}

} // namespace

BalanceRechargePage::BalanceRechargePage(const screen::ScreenContext& context, QWidget* parent)
    : QWidget(parent), _context(context)
{
    BalanceRechargeController::Services services = rechargeServicesOf(context);
    // Reads the api pointer before the services are moved into the controller on the next line.
    _images = paymentIconCache(services.api, this);
    _controller = new BalanceRechargeController(std::move(services), *this, this);
    // Needs the controller, since build() connects to it, renders from it and starts the first
    // load.
    build();
    if (context.container) {
        // The symbol stands in prices all over the page. render() updates the labels, and
        // renderMethods() sees that the symbol differs and rebuilds the tiles with their fees.
        context.container->changes(providers::currencySymbolProvider, this, [this](const QString&) { render(); });
    }
}

// Takes ready services instead of a context. _context keeps its default, so messages appear
// through the snackBar callback if one is set.
BalanceRechargePage::BalanceRechargePage(BalanceRechargeController::Services services, QWidget* parent)
    : QWidget(parent)
{
    _images = paymentIconCache(services.api, this);
    _controller = new BalanceRechargeController(std::move(services), *this, this);
    build();
}

// Puts the widgets together from the inside out, then connects them, draws the first state and
// starts loading. It is meant to run once, from a constructor; a second call would make all
// widgets and connections twice.
void BalanceRechargePage::build()
{
    setObjectName(QStringLiteral("balanceRechargePage"));
    // Gives the view a way to load again, for instance after an error; the page is passed to
    // detached() as the object the call belongs to.
    _body = new widgets::LoadStateView(this, [this] { detached(_controller->load(), this); });

    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(form);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* hero = new BalanceHero(content);
    _hero = hero;
    auto* heroLayout = new QVBoxLayout(hero);
    heroLayout->setContentsMargins(16, 16, 16, 16);
    auto* heroTitle = new QHBoxLayout;
    heroTitle->setSpacing(6);
    _wallet = new WalletMark(hero);
    heroTitle->addWidget(_wallet);
    QLabel* balanceTitle = textLabel(texts().balance(), hero, ui::TextRole::labelLarge, QColor());
    heroTitle->addWidget(balanceTitle, 1);
    heroLayout->addLayout(heroTitle);
    _balance = textLabel({}, hero, ui::TextRole::headlineMedium, QColor(), true);
    heroLayout->addWidget(_balance);
    QLabel* description = textLabel(texts().rechargeDescription(), hero, ui::TextRole::bodySmall, QColor());
    heroLayout->addWidget(description);
    // Holds the labels by pointer and is connected below with the card as context, so it stops
    // with the card that owns them. It is also called directly, because the signal comes at a
    // change of theme and not for the present one.
    const auto restyleHero = [hero, labels = QList<QLabel*>{balanceTitle, _balance, description}] {
        const ui::Theme& theme = ui::Theme::of(hero);
        const QColor ink = theme.color(ui::accentRoles(theme).onContainer);
        for (QLabel* label : labels) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, ink);
            label->setPalette(p);
        }
    };
    restyleHero();
    connect(&ui::Theme::app(), &ui::Theme::changed, hero, restyleHero);
    column->addWidget(hero);

    // The form: the amount, the minimum, a rule, and the methods, on one card.
    auto* formCard = new FormCard(content);
    auto* formColumn = new QVBoxLayout(formCard);
    formColumn->setContentsMargins(16, 16, 16, 16);
    formColumn->setSpacing(12);
    formColumn->addWidget(sectionLabel(QStringLiteral("payments"), texts().rechargeAmount(),
                                       QStringLiteral("amountSection"), formCard, _sectionIcons));
    auto* amountBox = new AmountBox(texts().enterRechargeAmount(), formCard);
    _amountBox = amountBox;
    _currency = amountBox->currency;
    _amount = amountBox->edit;
    _amount->setObjectName(QStringLiteral("amount"));
    // Set before textChanged is connected, so the texts the controller receives have already been
    // cut to an amount. The field owns the validator.
    _amount->setValidator(new AmountValidator(_amount));
    formColumn->addWidget(amountBox);
    _minimum = textLabel({}, formCard, ui::TextRole::bodySmall, QColor());
    followThemeColour(_minimum, ui::ColorRole::onSurfaceVariant);
    formColumn->addWidget(_minimum);
    auto* rule = new QFrame(formCard);
    rule->setFrameShape(QFrame::HLine);
    rule->setObjectName(QStringLiteral("formRule"));
    rule->setFixedHeight(1);
    const auto paintRule = [rule] {
        // The selector names this one frame, so the style does not spread to other frames; the
        // colour is written in as text and therefore has to be renewed with the theme.
        rule->setStyleSheet(QStringLiteral("QFrame#formRule { background: %1; border: none; }")
                                .arg(ui::Theme::of(rule).outlineVariant().name()));
    };
    paintRule();
    connect(&ui::Theme::app(), &ui::Theme::changed, rule, paintRule);
    formColumn->addWidget(rule);

    formColumn->addWidget(sectionLabel(QStringLiteral("credit_card"), texts().selectPaymentMethod(),
                                       QStringLiteral("methodSection"), formCard, _sectionIcons));
    _methods = new QWidget(formCard);
    _methodsLayout = new QVBoxLayout(_methods);
    _methodsLayout->setContentsMargins(0, 0, 0, 0);
    _methodsLayout->setSpacing(8);
    formColumn->addWidget(_methods);
    column->addWidget(formCard);
    // Takes up spare height below the card, so the two cards stay at the top instead of being
    // stretched.
    column->addStretch();
    scroll->setWidget(content);
    formLayout->addWidget(scroll, 1);
    widgets::hugContentWhenWide(scroll);

    // The submit bar: the summary over the button, on the surface with a shadow along its top edge.
    auto* submitBar = new SubmitBar(scroll, form);
    auto* barColumn = new QVBoxLayout(submitBar);
    // The top margin equals the shadow's height, which keeps the summary and the button clear of
    // the strip it is painted on.
    barColumn->setContentsMargins(0, SubmitBar::kShadow, 0, 0);
    barColumn->setSpacing(0);
    _summary = new QWidget(submitBar);
    _summary->setObjectName(QStringLiteral("summary"));
    _summaryLayout = new QGridLayout(_summary);
    _summaryLayout->setContentsMargins(16, 8, 16, 0);
    _summaryLayout->setVerticalSpacing(4);
    barColumn->addWidget(_summary);
    _submit = new ui::Button(ui::ButtonKind::filled, texts().rechargeNow(), submitBar);
    _submit->setObjectName(QStringLiteral("submit"));
    _submit->setMinimumHeight(52);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 16);
    bar->addWidget(_submit);
    barColumn->addLayout(bar);
    formLayout->addWidget(submitBar);
    formLayout->addStretch(0);
    _body->setContent(readableColumn(form));

    widgets::CommonScaffoldProps props;
    // Its column is the commerce pages' own, narrower than the scaffold's.
    props.maxContentWidth = kReadableWidth;
    props.body = _body;
    props.title = texts().balanceRecharge();
    auto* scaffold = new widgets::CommonScaffold(props, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    connect(_amount, &QLineEdit::textChanged, this, [this](const QString& text) { _controller->setAmountText(text); });
    // Enter works even while the button is disabled. An amount that is too low or a missing method
    // then ends in a message from the controller, and a second submit during a running one is
    // ignored.
    connect(_amount, &QLineEdit::returnPressed, this, [this] { detached(_controller->submit(), this); });
    connect(_submit, &QPushButton::clicked, this, [this] { detached(_controller->submit(), this); });
    connect(_controller, &BalanceRechargeController::changed, this, &BalanceRechargePage::render);
    // The method tiles and the summary take their colours when they are built.
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] {
        // Forces renderMethods() past its shortcut, since neither the methods nor the symbol
        // differ after a change of theme.
        _methodsStale = true;
        render();
    });
    // The controller starts out as loading, so this first pass shows the loading state before the
    // request begins.
    render();
    detached(_controller->load(), this);
}

// Brings the whole page in line with the controller and can be called at any time after build().
// Loading comes first and an error second, and both return before the form is touched, so the
// values of the form are written when there is loaded data to show.
void BalanceRechargePage::render()
{
    const BalanceRechargeController& c = *_controller;
    if (c.isLoading()) {
        _body->setState(widgets::LoadState::loading);
        return;
    }
    if (c.errorMessage()) {
        _body->showError(*c.errorMessage());
        return;
    }
    _balance->setText(c.formatPrice(c.balanceCents()));
    _currency->setText(c.currencySymbol());
    _minimum->setText(texts().rechargeMinAmount(c.formatPrice(BalanceRechargeController::kMinimumCents)));
    renderMethods();
    renderSummary();
    _submit->setEnabled(c.isSubmitEnabled());
    // Receives the text in both states, so the label is current when the busy state ends; from the
    // minimum on it includes the amount to pay.
    ui::setButtonBusy(_submit, c.isSubmitting(), c.submitText());
    // The order is made from the amount and method as pressed: both are locked until the request ends.
    _amountBox->setEnabled(!c.isSubmitting());
    for (QWidget* tile : std::as_const(_tiles)) {
        tile->setEnabled(!c.isSubmitting());
    }
    // Switches to the form last, after its widgets have their values, so no outdated balance or
    // method list comes into view.
    _body->setState(widgets::LoadState::content);
}

// Runs on every render, also for each change of the amount, so it rebuilds the tiles when
// something they were made from has changed and otherwise just moves the selection. Tile i belongs
// to _shownMethods[i]; the two lists have to be changed together.
void BalanceRechargePage::renderMethods()
{
    const BalanceRechargeController& c = *_controller;
    const auto isSelected = [&c](const PaymentMethod& method) {
        return c.selectedPaymentMethod() && c.selectedPaymentMethod()->id == method.id;
    };
    // The symbol counts because a tile's fee label can contain a formatted price, which the method
    // itself does not reveal.
    if (!_methodsStale && _shownMethods == c.paymentMethods() && _shownSymbol == c.currencySymbol()) {
        for (qsizetype i = 0; i < _tiles.size(); ++i) {
            _tiles[i]->setSelected(isSelected(_shownMethods[i]));
        }
        return;
    }
    _methodsStale = false;
    _shownMethods = c.paymentMethods();
    _shownSymbol = c.currencySymbol();
    // The lists of plain pointers are emptied before the widgets go, so methodTile() and render()
    // cannot reach a tile that is about to be deleted.
    _tiles.clear();
    _noMethod = {};
    while (QLayoutItem* item = _methodsLayout->takeAt(0)) {
        if (item->widget()) {
            // Deferred, because a click on a tile runs through selectPaymentMethod() and render()
            // back to here while that tile is still emitting its signal.
            item->widget()->deleteLater();
        }
        delete item;
    }
    if (c.paymentMethods().isEmpty()) {
        auto* box = new NoMethodBox(_methods);
        _noMethod = {box, box->shownIcon, box->shownText};
        _methodsLayout->addWidget(box);
    }
    for (const PaymentMethod& method : c.paymentMethods()) {
        const QString fee =
            panel::paymentMethodHasHandlingFee(method)
                ? panel::formatPaymentHandlingFeeLabel(method, [&c](qint64 cents) { return c.formatPrice(cents); })
                : QString();
        PaymentMethodTile* tile = paymentMethodTile(method, fee, isSelected(method), _images, _methods);
        // Captures a copy of the method, as a reference into the controller's list would dangle
        // once the list is replaced.
        connect(tile, &QPushButton::clicked, this, [this, method] { _controller->selectPaymentMethod(method); });
        _methodsLayout->addWidget(tile);
        _tiles.append(tile);
    }
}

PaymentMethodTile* BalanceRechargePage::methodTile(qint64 id) const
{
    // Finds the place in the shown methods and returns the tile at the same place. With a repeated
    // id the first one wins, and an id that is not shown gives null.
    for (qsizetype i = 0; i < _tiles.size() && i < _shownMethods.size(); ++i) {
        if (_shownMethods[i].id == id) {
            return _tiles[i];
        }
    }
    return nullptr;
}

// Throws the rows away and builds them from the amount and the method. A top-up of 10.00 with a
// fee of 0.30 gets three rows, the amount, the fee and the sum to pay; without a fee the amount
// stands alone, as the sum would repeat it.
void BalanceRechargePage::renderSummary()
{
    const BalanceRechargeController& c = *_controller;
    const ui::Theme& theme = ui::Theme::of(this);
    while (QLayoutItem* item = _summaryLayout->takeAt(0)) {
        // Deleted at once, unlike the tiles: these are plain labels with no signal that leads back
        // here.
        delete item->widget();
        delete item;
    }
    // Cleared before the early return as well, so no entry points to a deleted label while the
    // summary is hidden.
    _summaryRows.clear();
    const qint64 amount = c.amountCents().value_or(0);
    if (amount < BalanceRechargeController::kMinimumCents) {
        _summary->hide();
        return;
    }
    const auto row = [&](const QString& label, qint64 cents, const QColor& valueColor, bool emphasised) {
        // The row count is the index just past the last row, so each call adds its pair below
        // those before it.
        const int at = _summaryLayout->rowCount();
        QLabel* name = textLabel(label, _summary, ui::TextRole::bodyMedium, theme.onSurfaceVariant(), false, false);
        name->setObjectName(QStringLiteral("summaryLabel"));
        QLabel* value =
            textLabel(c.formatPrice(cents), _summary, emphasised ? ui::TextRole::titleMedium : ui::TextRole::bodyMedium,
                      valueColor, emphasised, false);
        value->setObjectName(QStringLiteral("summaryValue"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        _summaryLayout->addWidget(name, at, 0);
        _summaryLayout->addWidget(value, at, 1);
        _summaryRows.append(SummaryRow{name, value});
    };
    row(texts().rechargeAmount(), amount, theme.onSurface(), false);
    // Before a method is chosen the fee is 0, so the amount already shows and the fee rows join it
    // with the selection.
    const qint64 fee =
        c.selectedPaymentMethod() ? panel::calculateHandlingFeeCents(amount, *c.selectedPaymentMethod()) : 0;
    if (fee > 0) {
        row(texts().handlingAmount(), fee, theme.onSurfaceVariant(), false);
        row(texts().amountToPay(), panel::calculatePayAmountWithHandlingFee(amount, c.selectedPaymentMethod()),
            theme.primary(), true);
    }
    _summaryLayout->setColumnStretch(1, 1);
    _summary->show();
}

void BalanceRechargePage::showSnackBar(const QString& text)
{
    // The callback has priority over the application's notifier. With neither of them the text is
    // dropped.
    if (snackBar) {
        snackBar(text);
    } else if (_context.application) {
        _context.application->globalState().showNotifier(text);
    }
}

std::shared_ptr<panel::CheckoutHost> BalanceRechargePage::checkoutHost() { return makeCheckoutHost(_context, this); }

// Looks for the route that contains this page instead of closing the topmost one, which could be
// something opened above it. Outside a navigator it does nothing.
void BalanceRechargePage::closePaid()
{
    navigation::Navigator* navigator = navigation::Navigator::of(this);
    if (!navigator) {
        return;
    }
    for (navigation::Route* route : navigator->routes()) {
        // The route's widget may be the page itself or a wrapper around it, and both count.
        if (route->widget() && (route->widget() == this || route->widget()->isAncestorOf(this))) {
            navigator->removeRoute(route, navigation::RouteResult(QVariant(true)));
            // Leaves at once, because the removal changes the routes being walked and may take
            // this page with it.
            return;
        }
    }
}

} // namespace korvel::commerce
