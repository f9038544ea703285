/*
 * Draws the invite management page and turns clicks into calls on an InviteCodeController that it
 * owns. Data flows one way: a click or pull reaches the controller, its changed signal runs
 * render, and render rebuilds the cards from the controller's getters, so the widgets hold no
 * state worth keeping. In the other direction the page is the controller's host and shows snack
 * bars and the withdraw and transfer dialogs, each bound to a form object. The QR dialog is the
 * page's own work, from drawing the code to saving it as a picture. Dialogs and saving are
 * coroutines, so they recheck what may have been destroyed while they waited.
 */
#include "pages/commerce/invite_code_page.h"

#include "app/application.h"
#include "app/global_state.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/commerce/checkout_dialog.h"
#include "pages/commerce/commerce_labels.h"
#include "panel/api_service.h"
#include "providers/panel_notifiers.h"
#include "richtext/picker.h"
#include "state/container.h"
#include "ui/button.h"
#include "ui/progress.h"
#include "ui/spacing.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "widgets/dialog.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/status_view.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace korvel::commerce {
namespace {

// The upper limit of a tab's height; renderContent clamps the chosen tab between kTabMinHeight and
// this, and a longer list scrolls inside it.
constexpr int kTabHeight = 380;
// The least a tab takes: room for its empty or error message.
constexpr int kTabMinHeight = 200;
// The tabs' icons show only from this width on: on a phone both labels need the room.
constexpr int kTabIconsMinWidth = 480;
// The side of the QR picture in logical pixels: the 200 pixel box plus a margin of 16 on both
// sides, 200 + 2 * 16 = 232. The drawing, the label in the dialog and the pixel ratio of the shown
// pixmap depend on this one value, so it must change together with the margin and the box.
constexpr int kCaptureSize = 232;
constexpr int kCaptureMargin = 16;

// Each getter asks the application or the container at the time of the call, so a configuration or
// API base that changes later is picked up without rebuilding the page. Without an application or
// a container the matching members stay null or empty.
InviteCodeController::Services inviteServicesOf(const screen::ScreenContext& context)
{
    InviteCodeController::Services s;
    if (context.application) {
        // The lambdas capture this local pointer and not the context, which is only a reference
        // parameter and may be gone when they run. The application itself has to outlive the
        // page's controller; the same holds for the container below.
        app::Application* application = context.application;
        s.api = &application->api();
        s.clock = &application->clock();
        s.remoteConfig = [application] { return application->api().config().currentConfig(); };
        s.apiBase = [application] { return application->api().http().options().baseUrl; };
    }
    if (context.container) {
        state::Container* container = context.container;
        s.currencySymbol = [container] { return container->read(providers::currencySymbolProvider); };
        s.sessionExpired = [container] { return expireSession(container); };
    }
    s.setClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    return s;
}

QColor roleColor(const ui::Theme& theme, InviteStatItem::Role role)
{
    // There is no default case, so a compiler that checks enum switches can point here when a role
    // is added. The return after the switch covers a value outside the enum.
    switch (role) {
    case InviteStatItem::Role::primary:
        return theme.primary();
    case InviteStatItem::Role::secondary:
        return theme.secondary();
    case InviteStatItem::Role::tertiary:
        return theme.tertiary();
    case InviteStatItem::Role::error:
        return theme.error();
    }
    return theme.primary();
}

// A header line: an icon and a title.
QHBoxLayout* headerRow(const QString& icon, const QString& title, QWidget* parent)
{
    // The row is returned without a parent; the caller has to add it to a layout of the given
    // parent, which already owns the two labels. The title takes the stretch and is cut when space
    // runs out, while the icon keeps its size.
    const ui::Theme& theme = ui::Theme::of(parent);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(iconLabel(icon, theme.primary(), 20, parent));
    row->addWidget(elidedLabel(title, parent, ui::TextRole::titleSmall, theme.onSurface(), true), 1);
    return row;
}

// A box with a small label over a value in the value's colour.
QWidget* valueBox(const QString& label, const QString& value, const QColor& color, QWidget* parent,
                  QList<QLabel*>& values)
{
    // The amount label is also appended to the caller's list, which is how the page keeps hold of
    // the values on show. Those labels belong to the box, so the list must be cleared whenever the
    // boxes are thrown away; renderContent does so before it builds new ones.
    const ui::Theme& theme = ui::Theme::of(parent);
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("valueBox"));
    // The background is the value's own colour made nearly transparent, a little stronger on a
    // dark theme where 8 percent would hardly show. The name is written as HexArgb because the
    // default form drops the alpha and would give a solid box.
    QColor fill = color;
    fill.setAlphaF(theme.isDark() ? 0.16 : 0.08);
    // The rule is tied to the object name because QLabel is itself a QFrame: a plain QFrame rule
    // would give the two labels inside a background and rounded corners as well.
    box->setStyleSheet(
        QStringLiteral("QFrame#valueBox { background: %1; border-radius: 10px; }").arg(fill.name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    column->addWidget(textLabel(label, box, ui::TextRole::labelMedium, theme.onSurfaceVariant(), false, false));
    auto* amount = textLabel(value, box, ui::TextRole::titleMedium, color, true, false);
    amount->setObjectName(QStringLiteral("value"));
    column->addWidget(amount);
    values.append(amount);
    return box;
}

// A list's scroll area that asks for its content's height, so that a short list's tab is no taller than the list.
class HuggingScroll : public QScrollArea {
public:
    QSize sizeHint() const override
    {
        // Qt's own size hint for a scroll area is capped at a size derived from the font, so a
        // long list would report less than it needs. The full height is reported here and the
        // caller does the limiting: a list 300 high with no frame asks for 300, and renderContent
        // then clamps it. The width stays Qt's.
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return {QScrollArea::sizeHint().width(), inner.height() + 2 * frameWidth()};
    }
};

// Gives a frameless, vertically scrolling area that takes ownership of the content. The area has
// no parent yet, so the caller must place it in a layout or a view.
QScrollArea* scrollOf(QWidget* content)
{
    auto* scroll = new HuggingScroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to come after setWidget, which switches the background filling of its widget on.
    // Done earlier it would be undone, and the content would cover the card's colour with its own.
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// Draws the QR code on a white rounded card with transparent corners. The scale only multiplies
// the pixels: all coordinates below are logical, so scale 3 gives 696 x 696 pixels with the same
// layout as scale 1. A link that yields no symbol gives a null image, which callers must check
// for.
QImage inviteQrImage(const QString& link, const QColor& outline, int scale)
{
    // Dark on light in the dark theme too: phone scanners and payment apps often cannot read an inverted code.
    const QColor background(Qt::white);
    // The symbol alone, then drawn into its 200 x 200 box with a padding of 10.
    const QImage symbol = qrCodeImage(link, 8);
    if (symbol.isNull()) {
        return {};
    }
    QImage image(kCaptureSize * scale, kCaptureSize * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    QPainterPath shape;
    // The half pixel inset puts the centre of the one pixel outline at 0.5 and 231.5, so the whole
    // stroke lies inside the 232 pixel image and is not cut at the edges.
    shape.addRoundedRect(QRectF(0.5, 0.5, kCaptureSize - 1, kCaptureSize - 1), 12, 12);
    painter.fillPath(shape, background);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
    // Smoothing is turned off just before the symbol is drawn: stretching it to the box would
    // otherwise blur the borders between dark and light modules, which scanners rely on.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The margin of 16 and the padding of 10 put the symbol at 26, and its side is 180, so 26 +
    // 180 + 26 fills the 232 exactly. The light border left around the symbol is also what a
    // scanner needs to find it.
    const QRectF box(kCaptureMargin + 10, kCaptureMargin + 10, 200 - 20, 200 - 20);
    painter.drawImage(box, symbol);
    painter.end();
    return image;
}

// Without an application the global state is null. The page still builds then, but the three
// dialog coroutines return at once, since the global state is what shows them.
InviteCodePage::InviteCodePage(const screen::ScreenContext& context, QWidget* parent)
    : InviteCodePage(inviteServicesOf(context), context.application ? &context.application->globalState() : nullptr,
                     parent)
{
}

InviteCodePage::InviteCodePage(InviteCodeController::Services services, app::GlobalState* globalState, QWidget* parent)
    : QWidget(parent), _globalState(globalState)
{
    // The controller must exist before build, which connects to it and starts the first load. It
    // is a child of the page and keeps the page as its host by reference, so it does not outlive
    // the object it calls back.
    _controller = new InviteCodeController(std::move(services), *this, this);
    build();
}

void InviteCodePage::showSnackBar(const QString& text, qint64, SnackTone tone)
{
    // The snackBar hook has precedence when it is set. The notifier fallback takes the text alone,
    // so the tone is lost on that way, and with neither of them the message is dropped.
    if (snackBar) {
        snackBar(text, tone);
    } else if (_globalState) {
        _globalState->showNotifier(text);
    }
}

void InviteCodePage::build()
{
    setObjectName(QStringLiteral("inviteCodePage"));
    const ui::Theme& theme = ui::Theme::of(this);
    // The callback is the retry of the error state and runs the same load as the first one, so a
    // retry needs no handling of its own.
    _body = new widgets::LoadStateView(this, [this] { detached(_controller->fetchData(), this); });

    _body->setEmpty(QStringLiteral("inbox"), l10n::texts().noMessage());

    // This widget and its layout live as long as the page; renderContent only empties and refills
    // the layout. That is why the scroll area and the pull gesture are set up once here and not on
    // each render.
    _content = new QWidget;
    _contentLayout = new QVBoxLayout(_content);
    _contentLayout->setContentsMargins(ui::spacing::page, ui::spacing::md, ui::spacing::page, ui::spacing::xl);
    _contentLayout->setSpacing(ui::spacing::sm);
    QScrollArea* page = scrollOf(readableColumn(_content));
    widgets::PullToRefresh::attach(page, [this] { return _controller->pullToRefresh(); });
    _body->setContent(page);

    auto* refresh = widgets::appBarIconButton(QStringLiteral("refresh"), theme.onSurface(), QStringLiteral("refresh"));
    refresh->setToolTip(l10n::texts().refresh());
    connect(refresh, &QAbstractButton::clicked, this, [this] { _controller->refresh(); });
    _refreshButton = refresh;
    widgets::CommonScaffoldProps props;
    // Its column is the commerce pages' own, narrower than the scaffold's.
    props.maxContentWidth = kReadableWidth;
    props.body = _body;
    props.title = l10n::texts().inviteCodeManagement();
    props.actions = {refresh};
    auto* scaffold = new widgets::CommonScaffold(props, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // The order matters: the signal is connected first so that no change is missed, render then
    // shows the controller's initial loading state, and only then does the load start. render also
    // needs _refreshButton and _body, both set above.
    connect(_controller, &InviteCodeController::changed, this, &InviteCodePage::render);
    render();
    detached(_controller->fetchData(), this);
}

void InviteCodePage::render()
{
    const InviteCodeController& c = *_controller;
    _refreshButton->setEnabled(c.isRefreshEnabled());
    // The checks run from the most to the least pressing state: loading hides everything, an error
    // wins over data that may still be there from an earlier load, and missing data counts as
    // empty. Only the last case rebuilds the cards, so renderContent can rely on inviteData being
    // set.
    if (c.isLoading()) {
        _body->setState(widgets::LoadState::loading);
        return;
    }
    if (c.error()) {
        _body->showError(*c.error());
        return;
    }
    if (!c.inviteData()) {
        _body->setState(widgets::LoadState::empty);
        return;
    }
    renderContent();
    _body->setState(widgets::LoadState::content);
}

void InviteCodePage::renderContent()
{
    // Emptying the layout goes by its items. A stretch has no widget and only the item is deleted;
    // deleting a widget's item does not delete the widget, so that is done separately.
    while (QLayoutItem* item = _contentLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // The rebuild may have been set off by a click on one of these very buttons, whose
            // signal is still being delivered, so it must not be deleted on the spot. Until the
            // event loop deletes it the old widget is still a child of _content, hence the hide
            // before.
            widget->deleteLater();
        }
        delete item;
    }
    // These members point at widgets of the previous render, which are now waiting for deletion.
    // They are reset before anything new is built, since the builders below append to the lists
    // and set the button pointers only when the button is shown.
    _transfer = nullptr;
    _statValues.clear();
    _values.clear();
    _codeRows.clear();
    _create = nullptr;
    _recordRows.clear();
    if (_controller->userInfo()) {
        _contentLayout->addWidget(accountCard(_content));
    }
    _contentLayout->addWidget(statCard(_content));

    QWidget* tabs = card(_content, QStringLiteral("tabCard"));
    auto* column = new QVBoxLayout(tabs);
    column->setContentsMargins(8, 8, 8, 8);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(4);
    const ui::Theme& theme = ui::Theme::of(this);
    const struct {
        QString text;
        QString icon;
    } items[] = {{l10n::texts().inviteCodeList(), QStringLiteral("code")},
                 {l10n::texts().commissionRecords(), QStringLiteral("receipt")}};
    _tabButtons.clear();
    _tabIcons.clear();
    for (int i = 0; i < 2; ++i) {
        const bool current = _controller->currentTab() == i;
        // The chosen tab filled: a tonal one beside the primary text of the other read as the disabled one.
        const QIcon icon = assets::icon(items[i].icon, current ? theme.onPrimary() : theme.primary());
        auto* tab = new ui::Button(current ? ui::ButtonKind::filled : ui::ButtonKind::text, icon, items[i].text, tabs);
        tab->setObjectName(i == 0 ? QStringLiteral("codesTab") : QStringLiteral("recordsTab"));
        tab->setMinimumHeight(44);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The click only tells the controller; the page does not switch here. The front page of
        // the stack and the filled button both follow currentTab on the next render, so they
        // cannot disagree.
        connect(tab, &QPushButton::clicked, this, [this, i] { _controller->handleTabChange(i); });
        bar->addWidget(tab, 1);
        _tabButtons.append(tab);
        _tabIcons.append(icon);
    }
    fitTabs();
    column->addLayout(bar);
    _tabPages = new QStackedWidget(tabs);
    _tabPages->addWidget(codesTab());
    _tabPages->addWidget(recordsTab());
    // The index has to be set before measuring, because the height is taken from the page in front
    // and not from the taller of the two.
    _tabPages->setCurrentIndex(_controller->currentTab());
    // As tall as the chosen tab's list up to a limit past which it scrolls; a short list leaves no empty panel.
    const int wanted = _tabPages->currentWidget()->sizeHint().height();
    // A list that wants 120 gets 200, one that wants 300 gets 300, and one that wants 900 gets 380
    // and scrolls. The height is worked out again on each rebuild, so it follows both a change of
    // tab and a reload.
    _tabPages->setFixedHeight(std::clamp(wanted, kTabMinHeight, kTabHeight));
    column->addWidget(_tabPages);
    _contentLayout->addWidget(tabs);
    _contentLayout->addStretch();
}

QWidget* InviteCodePage::card(QWidget* parent, const QString& name)
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(name, theme.surfaceContainerLow().name(), theme.outlineVariant().name()));
    return frame;
}

// Needs userInfo to be set, as the balance is read from it without a check; renderContent leaves
// the card out otherwise. The enabled and busy states of the buttons are read once here, and later
// changes reach them only through a new render.
QWidget* InviteCodePage::accountCard(QWidget* parent)
{
    const ui::Theme& theme = ui::Theme::of(this);
    const InviteCodeController& c = *_controller;
    QWidget* frame = card(parent, QStringLiteral("accountCard"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addLayout(headerRow(QStringLiteral("account_balance_wallet"), l10n::texts().accountInfo(), frame));
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(8);
    boxes->addWidget(
        valueBox(l10n::texts().balance(), c.formatPrice(c.userInfo()->balance), theme.primary(), frame, _values), 1);
    boxes->addWidget(valueBox(l10n::texts().commissionBalance(), c.formatPrice(c.commissionBalance()),
                              theme.secondary(), frame, _values),
                     1);
    column->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The icon is given its colour when it is made, so a disabled transfer button needs a muted
    // one chosen here. The choice is in step with setEnabled below because both ask
    // isTransferEnabled in the same pass.
    const QIcon transferIcon =
        assets::icon(QStringLiteral("swap_horiz"), c.isTransferEnabled() ? theme.primary() : theme.onSurfaceVariant());
    const QIcon withdrawIcon = assets::icon(QStringLiteral("account_balance"), theme.onPrimary());
    auto* transfer = new ui::Button(ui::ButtonKind::outlined, transferIcon, l10n::texts().transfer(), frame);
    transfer->setObjectName(QStringLiteral("transfer"));
    _transfer = transfer;
    transfer->setEnabled(c.isTransferEnabled());
    auto* withdraw = new ui::Button(ui::ButtonKind::filled, withdrawIcon, l10n::texts().withdraw(), frame);
    withdraw->setObjectName(QStringLiteral("withdraw"));
    withdraw->setEnabled(c.isWithdrawEnabled());
    // While a flow runs its button shows a spinner in place of the icon.
    ui::setButtonBusy(transfer, c.isTransferring(), l10n::texts().transfer(), transferIcon);
    ui::setButtonBusy(withdraw, c.isWithdrawing(), l10n::texts().withdraw(), withdrawIcon);
    connect(transfer, &QPushButton::clicked, this,
            [this] { detached(_controller->handleTransferButtonClick(), this); });
    connect(withdraw, &QPushButton::clicked, this,
            [this] { detached(_controller->handleWithdrawButtonClick(), this); });
    buttons->addWidget(transfer, 1);
    buttons->addWidget(withdraw, 1);
    column->addLayout(buttons);
    return frame;
}

QWidget* InviteCodePage::statCard(QWidget* parent)
{
    const ui::Theme& theme = ui::Theme::of(this);
    QWidget* frame = card(parent, QStringLiteral("statCard"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addLayout(headerRow(QStringLiteral("analytics"), l10n::texts().inviteStatistics(), frame));
    const QList<InviteStatItem> items = _controller->statItems();
    for (int row = 0; row < 2; ++row) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        // Row 0 takes items 0 and 1, row 1 takes items 2 and 3. The second condition keeps the
        // index in range if the list is ever shorter: with three items the second row has a single
        // tile across its width.
        for (int i = row * 2; i < row * 2 + 2 && i < items.size(); ++i) {
            const InviteStatItem& item = items[i];
            const QColor color = roleColor(theme, item.role);
            auto* tile = new QFrame(frame);
            tile->setObjectName(QStringLiteral("statTile"));
            QColor fill = color;
            fill.setAlphaF(theme.isDark() ? 0.16 : 0.08);
            tile->setStyleSheet(QStringLiteral("QFrame#statTile { background: %1; border-radius: 10px; }")
                                    .arg(fill.name(QColor::HexArgb)));
            auto* tileColumn = new QVBoxLayout(tile);
            tileColumn->setContentsMargins(8, 8, 8, 8);
            tileColumn->setSpacing(4);
            auto* head = new QHBoxLayout;
            head->setSpacing(6);
            head->addWidget(iconLabel(item.icon, color, 16, tile));
            // One line, cut with an ellipsis on a narrow tile: a wrapped label made its tile's lines sit lower than
            // its neighbour's.
            QLabel* label = elidedLabel(item.label, tile, ui::TextRole::labelMedium, color);
            label->setObjectName(QStringLiteral("statLabel"));
            head->addWidget(label, 1);
            tileColumn->addLayout(head);
            auto* value = textLabel(item.value, tile, ui::TextRole::titleMedium, color, true, false);
            value->setObjectName(QStringLiteral("statValue"));
            tileColumn->addWidget(value);
            _statValues.append(value);
            // A row's taller tile leaves the other its room below the value, so that both read on the same lines.
            tileColumn->addStretch(1);
            line->addWidget(tile, 1);
        }
        column->addLayout(line);
    }
    return frame;
}

void InviteCodePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizes can arrive before the first content is built; the button list is empty then and the
    // loop does nothing. Without this call the layout chosen at the last render would stay after
    // the window crosses the width limit.
    fitTabs();
}

void InviteCodePage::fitTabs()
{
    // At a width of 479 the tabs lose their icons and the create button moves under the title; at
    // 480 both come back. _tabIcons runs parallel to _tabButtons and keeps the icons while they
    // are hidden, so nothing has to be drawn anew.
    const bool icons = width() >= kTabIconsMinWidth;
    for (qsizetype i = 0; i < _tabButtons.size(); ++i) {
        _tabButtons[i]->setIcon(icons ? _tabIcons.value(i) : QIcon());
    }
    // A narrow page has no room for the title beside the button: it would be cut to a few letters.
    if (_createRow) {
        _createRow->setDirection(icons ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
}

QWidget* InviteCodePage::codesTab()
{
    const ui::Theme& theme = ui::Theme::of(this);
    const InviteCodeController& c = *_controller;
    // With no data the list is simply empty and the tab shows its message, so the code below needs
    // no further check of inviteData.
    const QList<InviteCode> codes = c.inviteData() ? c.inviteData()->codes : QList<InviteCode>();
    auto* tab = new QWidget;
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(4, 8, 4, 0);
    column->setSpacing(8);
    auto* header =
        headerRow(QStringLiteral("link"),
                  l10n::texts().inviteCodeList() + QStringLiteral(" (") + QString::number(codes.size()) + u')', tab);
    // The header layout goes into exactly one parent: the row shared with the create button, or
    // the column directly once canShowCreate says no. The title gives way first when the row is
    // tight, as it alone has a stretch.
    if (c.canShowCreate()) {
        auto* create =
            new ui::Button(ui::ButtonKind::tonal, assets::icon(QStringLiteral("add"), theme.onSecondaryContainer()),
                           l10n::texts().createInviteCode(), tab);
        create->setObjectName(QStringLiteral("createInviteCode"));
        _create = create;
        create->setEnabled(!c.isLoading());
        connect(create, &QPushButton::clicked, this, [this] { detached(_controller->createInviteCode(), this); });
        auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
        row->setSpacing(8);
        row->addLayout(header, 1);
        row->addWidget(create, 0, Qt::AlignRight);
        column->addLayout(row);
        _createRow = row;
        // Only the row: the tabs may be rebuilding while the list is.
        row->setDirection(width() >= kTabIconsMinWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    } else {
        column->addLayout(header);
    }
    if (codes.isEmpty()) {
        column->addWidget(new widgets::StatusMessage(widgets::StatusTone::empty, QStringLiteral("code_off"),
                                                     l10n::texts().noInviteCode(), tab),
                          1);
        return tab;
    }
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const InviteCode& code : codes) {
        rows->addWidget(codeRow(code, list));
    }
    rows->addStretch();
    QScrollArea* scroll = scrollOf(list);
    // This list scrolls on its own inside the page, so it needs its own pull gesture. It reloads
    // only what fetchData covers; the pull on the whole page goes through pullToRefresh instead.
    widgets::PullToRefresh::attach(scroll, [this] { return _controller->fetchData(); });
    column->addWidget(scroll, 1);
    return tab;
}

QWidget* InviteCodePage::codeRow(const InviteCode& code, QWidget* parent)
{
    const ui::Theme& theme = ui::Theme::of(this);
    // The whole row is a button that copies the code, with two smaller buttons on top of it. A
    // press on one of those is taken by it and does not reach the row, so opening the QR dialog
    // does not copy as well.
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("codeRow"));
    _codeRows.append(row);
    row->setCursor(Qt::PointingHandCursor);
    row->setFlat(true);
    row->setStyleSheet(QStringLiteral("QPushButton#codeRow { background: %1; border-radius: 10px; text-align: left; }"
                                      "QPushButton#codeRow:hover { background: %2; }")
                           .arg(theme.surfaceContainer().name(), theme.surfaceContainerHigh().name()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 6, 8);
    line->setSpacing(8);
    line->addWidget(iconLabel(QStringLiteral("link"), theme.primary(), 20, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* value = new QLabel(row);
    // The code comes from the panel. Plain text keeps the label from guessing a format and reading
    // characters such as angle brackets as markup.
    value->setTextFormat(Qt::PlainText);
    value->setText(code.code);
    QFont mono(assets::monoFamily());
    mono.setPixelSize(theme.font(ui::TextRole::titleSmall).pixelSize());
    mono.setWeight(QFont::DemiBold);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    value->setFont(mono);
    QPalette p = value->palette();
    p.setColor(QPalette::WindowText, theme.onSurface());
    value->setPalette(p);
    // A label without text interaction lets mouse presses through to its parent, so a click on the
    // code itself still counts as a click on the row.
    value->setTextInteractionFlags(Qt::NoTextInteraction);
    texts->addWidget(value);
    auto* when = new QHBoxLayout;
    when->setSpacing(4);
    when->addWidget(iconLabel(QStringLiteral("schedule"), theme.onSurfaceVariant(), 12, row));
    when->addWidget(textLabel(InviteCodeController::formatTime(code.createdAt), row, ui::TextRole::labelSmall,
                              theme.onSurfaceVariant(), false, false));
    when->addStretch();
    texts->addLayout(when);
    line->addLayout(texts, 1);
    auto* qr = widgets::appBarIconButton(QStringLiteral("qr_code"), theme.primary(), QStringLiteral("qr"));
    qr->setToolTip(l10n::texts().qrcode());
    auto* copy = widgets::appBarIconButton(QStringLiteral("content_copy"), theme.primary(), QStringLiteral("copy"));
    line->addWidget(qr);
    line->addWidget(copy);
    // The handlers keep their own copy, because the code passed in is a reference into a list that
    // lives only while the tab is being built, long before anyone clicks.
    const QString text = code.code;
    connect(qr, &QAbstractButton::clicked, this, [this, text] { showQrCodeDialog(text); });
    connect(copy, &QAbstractButton::clicked, this, [this, text] { detached(_controller->copyInviteCode(text), this); });
    connect(row, &QPushButton::clicked, this, [this, text] { detached(_controller->copyInviteCode(text), this); });
    // A push button takes its size hint from its own text and icon and ignores a layout placed on
    // it. This row has neither, so without a minimum height its two lines of text would be
    // squeezed.
    row->setMinimumHeight(56);
    return row;
}

QWidget* InviteCodePage::recordsTab()
{
    const InviteCodeController& c = *_controller;
    // The view has its own retry, apart from the page's: a failed load of the records leaves the
    // codes and the account usable, and trying again fetches the records alone.
    auto* view = new widgets::LoadStateView(
        this, [this] { detached(_controller->fetchCommissionRecords(), this); }, nullptr,
        QStringLiteral("recordsRetry"));
    view->setObjectName(QStringLiteral("recordsBody"));
    view->setEmpty(QStringLiteral("receipt"), l10n::texts().noCommissionRecords());
    if (c.isRecordsLoading()) {
        view->setState(widgets::LoadState::loading);
        return view;
    }
    if (c.recordsError()) {
        view->showError(*c.recordsError());
        return view;
    }
    // Records that were not loaded yet and a loaded but empty list look the same here. The loading
    // and error checks above must come first, or a running or failed first load would show as
    // having no records.
    if (!c.commissionRecords() || c.commissionRecords()->data.isEmpty()) {
        view->setState(widgets::LoadState::empty);
        return view;
    }
    // A reference into the controller's data, good only while this method builds the rows. The
    // rows take what they show as formatted text and keep no reference to a record, so a later
    // load may replace the list.
    const QList<CommissionRecord>& records = c.commissionRecords()->data;
    auto* tab = new QWidget;
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(4, 8, 4, 0);
    column->setSpacing(8);
    column->addLayout(headerRow(
        QStringLiteral("receipt"),
        l10n::texts().commissionRecords() + QStringLiteral(" (") + QString::number(records.size()) + u')', tab));
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const CommissionRecord& record : records) {
        rows->addWidget(recordRow(record, list));
    }
    rows->addStretch();
    QScrollArea* scroll = scrollOf(list);
    widgets::PullToRefresh::attach(scroll, [this] { return _controller->fetchCommissionRecords(); });
    column->addWidget(scroll, 1);
    view->setContent(tab);
    view->setState(widgets::LoadState::content);
    return view;
}

QWidget* InviteCodePage::recordRow(const CommissionRecord& record, QWidget* parent)
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("recordRow"));
    _recordRows.append(row);
    // No ground of its own: the card, the row and the value boxes would nest three deep. A rule under each row.
    row->setStyleSheet(QStringLiteral("QFrame#recordRow { background: transparent; border: none; "
                                      "border-bottom: 1px solid %1; border-radius: 0; }")
                           .arg(theme.outlineVariant().name()));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(2, 4, 2, 12);
    column->setSpacing(6);
    auto* when = new QHBoxLayout;
    when->setSpacing(4);
    when->addWidget(iconLabel(QStringLiteral("schedule"), theme.onSurfaceVariant(), 12, row));
    when->addWidget(textLabel(InviteCodeController::formatTime(record.createdAt), row, ui::TextRole::labelSmall,
                              theme.onSurfaceVariant(), false, false));
    when->addStretch();
    column->addLayout(when);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(8);
    // Both amounts go through the controller's formatPrice, as the account card's do, so currency
    // and rounding are the same in both places. Their labels join the same _values list, after the
    // two of the account card.
    boxes->addWidget(valueBox(l10n::texts().orderAmount(), _controller->formatPrice(record.orderAmount),
                              theme.secondary(), row, _values),
                     1);
    boxes->addWidget(valueBox(l10n::texts().commissionAmount(), _controller->formatPrice(record.getAmount),
                              theme.primary(), row, _values),
                     1);
    column->addLayout(boxes);
    return row;
}

// Shows the form's state and feeds input back to it; the checks and the request are in the form.
// The coroutine ends when the dialog has closed, either by cancel or because the form emitted
// closeRequested after its submission, so the caller can wait for the whole flow.
QCoro::Task<> InviteCodePage::showWithdrawDialog(WithdrawForm& form)
{
    if (!_globalState) {
        co_return;
    }
    const ui::Theme& theme = ui::Theme::of(this);
    // The form can be destroyed while the dialog is still open, so the handlers and the code after
    // the wait go through this guard and not through the reference.
    const QPointer<WithdrawForm> guard(&form);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(textLabel(form.balanceLine(), content, ui::TextRole::bodyMedium, theme.onSurface()));
    column->addWidget(
        textLabel(l10n::texts().collectionMethod(), content, ui::TextRole::labelMedium, theme.onSurfaceVariant()));
    auto* method = new QComboBox(content);
    method->setObjectName(QStringLiteral("collectionMethod"));
    method->addItems(form.methods());
    // The selection is set before currentTextChanged is connected, so filling the box does not
    // come back to the form as a choice by the user.
    method->setCurrentText(form.selectedMethod());
    column->addWidget(method);
    auto* account = new ui::TextField(l10n::texts().collectionAccount(), content);
    account->setObjectName(QStringLiteral("collectionAccount"));
    column->addWidget(account);
    auto* progress = new ui::CircularProgress(content);
    progress->setVisible(false);
    column->addWidget(progress, 0, Qt::AlignHCenter);
    auto* cancel = new ui::Button(ui::ButtonKind::text, l10n::texts().cancel());
    auto* confirm = new ui::Button(ui::ButtonKind::filled, l10n::texts().confirmWithdraw());
    confirm->setObjectName(QStringLiteral("confirmWithdraw"));
    auto* dialog = new widgets::CommonDialog(l10n::texts().withdraw(), content, {cancel, confirm});

    connect(method, &QComboBox::currentTextChanged, &form, [guard](const QString& text) {
        if (guard) {
            guard->selectMethod(text);
        }
    });
    connect(account, &ui::TextField::textChanged, &form, [guard] {
        if (guard) {
            guard->accountEdited();
        }
    });
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
    connect(confirm, &QPushButton::clicked, &form, [guard, account] {
        if (guard) {
            // The submission runs on its own while the dialog stays open; its progress and errors
            // come back through changed, and its end through closeRequested.
            detached(guard->submit(account->text()), guard.data());
        }
    });
    // Enter goes through the button and not straight to submit: click does nothing on a disabled
    // button, so pressing Enter during a running submission cannot send a second one.
    connect(account->lineEdit(), &QLineEdit::returnPressed, confirm, &QPushButton::click);
    connect(&form, &WithdrawForm::changed, dialog, [guard, account, progress, cancel, confirm] {
        if (!guard) {
            return;
        }
        // No error is passed on as an empty text, so the same line both shows a refusal and takes
        // it away once the user types again.
        account->setErrorText(guard->accountError().value_or(QString()));
        progress->setVisible(guard->isSubmitting());
        cancel->setEnabled(!guard->isSubmitting());
        confirm->setEnabled(!guard->isSubmitting());
    });
    connect(&form, &WithdrawForm::closeRequested, dialog, [dialog] { dialog->done(1); });

    const QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await _globalState->showCommonDialog(dialog, this);
    } catch (...) {
        // The exception is kept and not handled here so that the form is closed in every case,
        // whether the dialog ended normally or could not be shown.
        failure = std::current_exception();
    }
    // Cancel and a tap outside end the form too, so a late answer shows nothing.
    if (guard) {
        guard->close();
    }
    if (failure && self) {
        CommonPrint::log(QStringLiteral("The withdraw dialog could not be shown"));
    }
}

QCoro::Task<> InviteCodePage::showTransferDialog(TransferForm& form)
{
    if (!_globalState) {
        co_return;
    }
    const ui::Theme& theme = ui::Theme::of(this);
    // As in the withdraw dialog, the form may go away before the dialog does, so it is reached
    // through a guard from here on.
    const QPointer<TransferForm> guard(&form);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(textLabel(form.balanceLine(), content, ui::TextRole::bodyMedium, theme.onSurface()));
    auto* amount = new ui::TextField(
        l10n::texts().amountToTransfer() + QStringLiteral(" (") + form.currencySymbol() + u')', content);
    amount->setObjectName(QStringLiteral("amountToTransfer"));
    // Only a hint to on-screen keyboards. It does not limit what can be typed or pasted, so the
    // text still has to pass the form's checkedAmountCents.
    amount->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(amount);
    auto* progress = new ui::CircularProgress(content);
    progress->setVisible(false);
    column->addWidget(progress, 0, Qt::AlignHCenter);
    auto* cancel = new ui::Button(ui::ButtonKind::text, l10n::texts().cancel());
    auto* confirm = new ui::Button(ui::ButtonKind::filled, l10n::texts().confirmTransfer());
    confirm->setObjectName(QStringLiteral("confirmTransfer"));
    auto* dialog = new widgets::CommonDialog(l10n::texts().transferToBalance(), content, {cancel, confirm});

    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
    connect(confirm, &QPushButton::clicked, &form, [guard, amount] {
        if (guard) {
            detached(guard->submit(amount->text()), guard.data());
        }
    });
    connect(amount->lineEdit(), &QLineEdit::returnPressed, confirm, &QPushButton::click);
    // There is no error text on the field here, unlike in the withdraw dialog: the form reports a
    // refused amount through its snack hook, and this handler only follows the submission.
    connect(&form, &TransferForm::changed, dialog, [guard, progress, cancel, confirm] {
        if (!guard) {
            return;
        }
        progress->setVisible(guard->isSubmitting());
        cancel->setEnabled(!guard->isSubmitting());
        confirm->setEnabled(!guard->isSubmitting());
    });
    connect(&form, &TransferForm::closeRequested, dialog, [dialog] { dialog->done(1); });

    std::exception_ptr failure;
    try {
        co_await _globalState->showCommonDialog(dialog, this);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after cancel, a finished transfer and a failed dialog alike, so the form knows that
    // nobody is looking at it any more when an answer arrives late.
    if (guard) {
        guard->close();
    }
    if (failure) {
        CommonPrint::log(QStringLiteral("The transfer dialog could not be shown"));
    }
}

void InviteCodePage::showQrCodeDialog(const QString& code) { detached(runQrDialog(code), this); }

// The code is taken by value because the coroutine outlives the click. A reload while the dialog
// is open rebuilds the rows and destroys the handler that held the string.
QCoro::Task<> InviteCodePage::runQrDialog(QString code)
{
    if (!_globalState) {
        co_return;
    }
    const ui::Theme& theme = ui::Theme::of(this);
    // The link is made once, when the dialog opens.
    const QString link = _controller->generateInviteLink(code);
    const QColor outline = theme.outlineVariant();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const qreal ratio = devicePixelRatioF();
    // The image is drawn in whole multiples of 232 pixels, rounded up: a screen ratio of 1.25
    // gives scale 2, so 464 pixels. That is scaled down a little on screen, which looks sharper
    // than scaling up.
    const QImage shown = inviteQrImage(link, outline, qMax(1, qCeil(ratio)));
    auto* area = new QLabel(content);
    area->setObjectName(QStringLiteral("qrArea"));
    area->setFixedSize(kCaptureSize, kCaptureSize);
    area->setAlignment(Qt::AlignCenter);
    if (shown.isNull()) {
        area->setText(l10n::texts().qrCodeGenerationFailed());
        area->setWordWrap(true);
        area->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 12px;")
                                .arg(theme.errorContainer().name(), theme.onErrorContainer().name()));
    } else {
        QPixmap pixmap = QPixmap::fromImage(shown);
        // The ratio comes from the image's real width and not from the screen: 464 / 232 = 2. The
        // pixmap thus measures 232 logical pixels and fills the label exactly, also when the
        // screen's ratio is a fraction.
        pixmap.setDevicePixelRatio(shown.width() / double(kCaptureSize));
        area->setPixmap(pixmap);
    }
    column->addWidget(area, 0, Qt::AlignHCenter);
    auto* hint =
        textLabel(l10n::texts().scanQrCodeOrSaveImage(), content, ui::TextRole::bodyMedium, theme.onSurfaceVariant());
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    auto* cancel = new ui::Button(ui::ButtonKind::text, l10n::texts().cancel());
    auto* save = new ui::Button(ui::ButtonKind::filled, assets::icon(QStringLiteral("save"), theme.onPrimary()),
                                l10n::texts().save());
    save->setObjectName(QStringLiteral("saveQr"));
    auto* dialog = new widgets::CommonDialog(l10n::texts().qrcode(), content, {cancel, save});
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
    // Link and outline are handed over as they were when the dialog opened, so the saved picture
    // encodes the same link as the one on show even if the configuration has changed since.
    wireQrSave(save, dialog, link, code, outline);
    try {
        co_await _globalState->showCommonDialog(dialog, this);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("the invite QR dialog"));
    }
}

// Not in the coroutine: a lambda there must not capture the coroutine's parameters.
void InviteCodePage::wireQrSave(QPushButton* save, QDialog* dialog, const QString& link, const QString& code,
                                const QColor& outline)
{
    // Both ends are guarded: the handler needs the page to save and the dialog to close
    // afterwards. The strings and the colour are captured by value and copied again into the
    // coroutine's parameters.
    const QPointer self(this);
    const QPointer<QDialog> guard(dialog);
    connect(save, &QPushButton::clicked, dialog, [self, guard, link, code, outline] {
        if (self && guard) {
            detached(self->saveQrPicture(guard, link, code, outline), self.data());
        }
    });
}

QCoro::Task<> InviteCodePage::saveQrPicture(QPointer<QDialog> dialog, QString link, QString code, QColor outline)
{
    // Drawn straight at three times the size: no need to wait for the area to be painted.
    const QImage picture = inviteQrImage(link, outline, 3);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is made in memory before the user is asked for a place, so no file dialog opens for
    // a picture that could not be drawn or encoded. In that case the QR dialog stays as it is.
    if (picture.isNull() || !picture.save(&buffer, "PNG") || bytes.isEmpty() || !dialog) {
        co_return;
    }
    const QPointer self(this);
    std::exception_ptr failure;
    std::optional<QString> path;
    try {
        const QString name = QStringLiteral("invite_code_") + code + QStringLiteral(".png");
        // The saveFile hook replaces the file dialog when it is set. Both ways get the same name
        // and bytes and give back an optional path, so what follows does not depend on which one
        // ran.
        if (saveFile) {
            path = co_await saveFile(name, bytes);
        } else {
            // The dialogs object is declared before the picker that is built on it, so it is
            // destroyed after it. Both stay alive in the coroutine's frame while the user chooses.
            richtext::QtFileDialogs dialogs(window());
            richtext::Picker picker(dialogs, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
            path = co_await picker.saveFile(name, bytes);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The user may take long to choose, and the page or the dialog can be gone by then. The check
    // comes before both outcomes, which is why a failure was only stored above: reporting it needs
    // the page too.
    if (!self || !dialog) {
        co_return;
    }
    // Closing the dialog also ends the wait in runQrDialog. It happens first so that the message
    // below is not hidden behind the dialog, and it applies to a failed save as well.
    dialog->done(0);
    if (failure) {
        // A standard exception adds its own message to the error. Anything else leaves the text
        // empty and goes to the log, so the user is still told that saving failed.
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            CommonPrint::logCaught(QStringLiteral("saving the invite QR picture"));
        }
        showSnackBar(l10n::texts().qrImageSaveFailedWithError(text), 0, SnackTone::error);
        co_return;
    }
    // Without an exception the path alone decides: a path means the picture was saved, and none is
    // reported as a failed save, this time without a reason.
    showSnackBar(path ? l10n::texts().qrImageSaved() : l10n::texts().qrImageSaveFailed(), 0,
                 path ? SnackTone::success : SnackTone::error);
}

} // namespace korvel::commerce
