#include "pages/commerce/gift_card_view.h"

#include "app/application.h"
#include "app/global_state.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/commerce/commerce_labels.h"
#include "panel/api_service.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "ui/button.h"
#include "ui/progress.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/page_scaffold.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel::commerce {
namespace {

using l10n::texts;

// What the code's text leaves at its end for the clear mark.
constexpr int kClearRoom = 36;
// The header: 12 inside the outline before the icon and after the arrow; with it the outline holds a row as high
// as the list's entries (46).
constexpr int kHeaderPadding = 12;
constexpr int kHeaderIcon = 20;
constexpr int kHeaderHeight = 44;

std::optional<qint64> exchangeOf(app::Application* application)
{
    const std::optional<RemoteConfig> config = application->api().config().currentConfig();
    if (!config) {
        return std::nullopt;
    }
    return config->giftCardSwitch;
}

GiftCardController::Services giftCardServicesOf(const screen::ScreenContext& context)
{
    GiftCardController::Services s;
    if (context.application) {
        app::Application* application = context.application;
        s.api = &application->api();
        s.exchange = [application] { return exchangeOf(application); };
        s.snack = [application](const QString& text, SnackTone) { application->globalState().showNotifier(text); };
    }
    if (context.container) {
        state::Container* container = context.container;
        s.onRedeemed = [container] {
            container->notifier(providers::panelRefreshSignalProvider).notifyPaymentSuccess();
        };
    }
    return s;
}

} // namespace

GiftCardView::GiftCardView(const screen::ScreenContext& context, QWidget* parent)
    : GiftCardView(giftCardServicesOf(context), parent)
{
}

GiftCardView::GiftCardView(GiftCardController::Services services, QWidget* parent) : QWidget(parent)
{
    _controller = new GiftCardController(std::move(services), this);
    build();
}

bool GiftCardView::isOffered(const screen::ScreenContext& context)
{
    return context.application && GiftCardController::isOffered(exchangeOf(context.application));
}

void GiftCardView::build()
{
    setObjectName(QStringLiteral("giftCardView"));
    const ui::Theme& theme = ui::Theme::of(this);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("giftCardPanel"));
    frame->setStyleSheet(QStringLiteral("QFrame#giftCardPanel { border: 1px solid %1; border-radius: 12px; }")
                             .arg(theme.outlineVariant().name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QPushButton(frame);
    header->setObjectName(QStringLiteral("giftCardHeader"));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setMinimumHeight(kHeaderHeight);
    header->setStyleSheet(QStringLiteral("QPushButton#giftCardHeader { border: none; background: transparent; }"
                                         "QPushButton#giftCardHeader:hover { background: %1; border-radius: 12px; }")
                              .arg(theme.surfaceContainerHigh().name()));
    auto* headerRow = new QHBoxLayout(header);
    // The list's entries' metrics (a 20 icon, 14 before the title, a 20 arrow), so that in the help card the
    // entry's columns line up with theirs.
    headerRow->setContentsMargins(kHeaderPadding, 8, kHeaderPadding, 8);
    headerRow->setSpacing(14);
    _icon = new QLabel(header);
    _icon->setFixedSize(kHeaderIcon, kHeaderIcon);
    headerRow->addWidget(_icon);
    _title = textLabel(texts().redeemGiftCard(), header, ui::TextRole::bodyLarge, theme.onSurface(), false, false);
    _title->setObjectName(QStringLiteral("giftCardTitle"));
    headerRow->addWidget(_title, 1);
    _arrow = new QLabel(header);
    headerRow->addWidget(_arrow);
    connect(header, &QPushButton::clicked, this, [this] { _controller->setExpanded(!_controller->isExpanded()); });
    _header = header;
    column->addWidget(header);

    _body = new QWidget(frame);
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(16, 4, 16, 16);
    body->setSpacing(12);
    _code = new ui::TextField(texts().pleaseInputGiftCardCode(), _body);
    _code->setObjectName(QStringLiteral("giftCardCode"));
    body->addWidget(_code);
    // The clear mark sits at the field's end, inside its box; the typed text keeps clear of it.
    _clear = widgets::appBarIconButton(QStringLiteral("close"), theme.onSurfaceVariant(), QStringLiteral("clear"));
    _clear->setParent(_code);
    _clear->raise();
    _code->lineEdit()->setTextMargins(0, 0, kClearRoom, 0);
    _code->installEventFilter(this);
    _redeem = new ui::Button(ui::ButtonKind::filled, texts().redeem(), _body);
    _redeem->setObjectName(QStringLiteral("redeem"));
    _redeem->setMinimumHeight(44);
    body->addWidget(_redeem);
    column->addWidget(_body);

    connect(_code, &ui::TextField::textChanged, this, [this](const QString& text) { _controller->setCode(text); });
    connect(_clear, &QAbstractButton::clicked, this, [this] { _code->setText({}); });
    connect(_code->lineEdit(), &QLineEdit::returnPressed, _redeem, &QPushButton::click);
    connect(_redeem, &QPushButton::clicked, this, [this] { detached(_controller->redeem(), this); });
    connect(_controller, &GiftCardController::changed, this, &GiftCardView::render);
    render();
}

bool GiftCardView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _code && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        placeClearButton();
    }
    return QWidget::eventFilter(watched, event);
}

void GiftCardView::placeClearButton()
{
    // Centred on the 56 high box under the label's 8 of room, 8 from its end.
    const QSize size = _clear->sizeHint();
    _clear->setGeometry(_code->width() - 8 - size.width(), 8 + (56 - size.height()) / 2, size.width(), size.height());
}

void GiftCardView::render()
{
    const ui::Theme& theme = ui::Theme::of(this);
    const GiftCardController& c = *_controller;
    _arrow->setPixmap(assets::iconPixmap(c.isExpanded() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                         theme.onSurfaceVariant(), kHeaderIcon, devicePixelRatioF()));
    // Closed, the entry reads as the list's other entries; open, its title and icon take the primary colour. The
    // header's sheet would otherwise give the title the button's colour.
    const QColor ink = c.isExpanded() ? theme.primary() : theme.onSurface();
    _icon->setPixmap(assets::iconPixmap(QStringLiteral("redeem"),
                                        c.isExpanded() ? theme.primary() : theme.onSurfaceVariant(), kHeaderIcon,
                                        devicePixelRatioF()));
    _title->setStyleSheet(
        QStringLiteral("QLabel#giftCardTitle { color: %1; background: transparent; }").arg(ink.name()));
    _body->setVisible(c.isExpanded());
    // The field follows the controller after a success empties it.
    if (_code->text() != c.code()) {
        _code->setText(c.code());
    }
    _clear->setVisible(c.showsClearButton());
    // The code being redeemed is the one shown: field and clear mark are locked until the answer comes.
    _code->setEnabled(!c.isRedeeming());
    _clear->setEnabled(!c.isRedeeming());
    _redeem->setEnabled(!c.isRedeeming());
    ui::setButtonBusy(_redeem, c.isRedeeming(), texts().redeem(),
                      assets::icon(QStringLiteral("redeem"), theme.onPrimary()));
}

} // namespace korvel::commerce
