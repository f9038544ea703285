/*
 * Builds the page that lists the chain proxies and the page that edits one of them. The list view
 * owns the controller and redraws itself from the controller's store whenever changed is emitted;
 * its buttons and menus only start controller commands and never touch the store themselves. For
 * an edit or an addition the controller's edit hook opens the edit page in a sheet, where the
 * fields write into a LandingProxyForm as the user types. A valid save closes the sheet with the
 * proxy as its result, and that result travels back through the hook to the controller.
 */
#include "pages/settings/landing_proxy_view.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/sheets.h"
#include "pages/screen/readable_colour.h"
#include "storage/prefs_cipher.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/progress.h"
#include "ui/spacing.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/card.h"
#include "widgets/list_item.h"
#include "widgets/page_scaffold.h"
#include "widgets/tooltip_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel::settings {

using l10n::currentAppLocalizations;

namespace {

constexpr int kSheetWidth = 400;

// The pixmap is drawn for the pixel ratio of context, so it stays sharp on a scaled screen;
// without a context the ratio is 1. The colour is fixed when the label is made.
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* context)
{
    auto* label = new QLabel;
    label->setPixmap(assets::iconPixmap(name, color, size, context ? context->devicePixelRatioF() : 1.0));
    return label;
}

// Puts a field behind its icon, with the icon held at the top so that it does not move when the
// field grows taller. The top margin comes to 8 + 16 = 24, so the icon spans 24 to 48 and its
// middle, 36, is also the middle of the box (8 + 28).
QWidget* withIcon(const QString& icon, QWidget* field)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel* mark = iconLabel(icon, ui::Theme::app().onSurfaceVariant(), 24, nullptr);
    // Level with the middle of the field's 56 high box, which starts 8 below the field's top.
    mark->setContentsMargins(0, 8 + (56 - 24) / 2, 0, 0);
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(field, 1);
    return row;
}

} // namespace

// Fills the fields from the form, then lets each one write its changes back into it. The clock is
// kept by reference and read on save, so it must outlive the page.
LandingProxyEditPage::LandingProxyEditPage(std::optional<LandingProxy> proxy, const Clock& clock, QWidget* parent)
    : QWidget(parent), _form(std::move(proxy)), _clock(clock)
{
    const auto& l = currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(ui::spacing::page, ui::spacing::page, ui::spacing::page, ui::spacing::page);
    column->setSpacing(16);

    // Makes one text field bound to one text of the form. target is a pointer to the member, so
    // the same code serves all five fields.
    auto field = [this](const QString& name, const QString& label, const QString& hint, const QString& value,
                        QString LandingProxyForm::*target) {
        auto* f = new ui::TextField(label);
        f->setObjectName(name);
        f->setText(value);
        if (!hint.isEmpty()) {
            f->lineEdit()->setPlaceholderText(hint);
        }
        // Connected after setText, so the starting value does not count as a change. This matters
        // during construction too: showErrors uses _ip and _port, which are null until their
        // fields have been made.
        connect(f->lineEdit(), &QLineEdit::textChanged, this, [this, target](const QString& text) {
            _form.*target = text;
            // The first change in any text field, even the name, switches the checks on for both
            // the address and the port.
            _checked = true;
            showErrors();
        });
        return f;
    };
    _label = field(QStringLiteral("label"), l.landingProxyNameOptional(), l.landingProxyNameHint(), _form.label,
                   &LandingProxyForm::label);
    column->addWidget(withIcon(QStringLiteral("label"), _label));
    _protocol = new ui::DropdownField(l.landingProxyProtocol());
    _protocol->setObjectName(QStringLiteral("protocol"));
    _protocol->addItem(QStringLiteral("SOCKS5"), QStringLiteral("socks5"));
    _protocol->addItem(QStringLiteral("HTTP"), QStringLiteral("http"));
    // Every value other than "http" is shown as the first entry, SOCKS5.
    _protocol->setCurrentIndex(_form.protocol == QStringLiteral("http") ? 1 : 0);
    // Connected after the entries and the index are set, so filling the box does not write to the
    // form.
    connect(_protocol, &ui::DropdownField::currentIndexChanged, this,
            [this] { _form.protocol = _protocol->currentData().toString(); });
    column->addWidget(withIcon(QStringLiteral("swap_horiz"), _protocol));
    _ip = field(QStringLiteral("ip"), l.landingProxyServer(), l.landingProxyServerHint(), _form.ip,
                &LandingProxyForm::ip);
    column->addWidget(withIcon(QStringLiteral("dns"), _ip));
    _port = field(QStringLiteral("port"), l.landingProxyPort(), l.landingProxyPortHint(), _form.port,
                  &LandingProxyForm::port);
    // Only a hint for on-screen keyboards: other characters can still be typed, and portError has
    // to judge the text.
    _port->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(withIcon(QStringLiteral("numbers"), _port));
    column->addWidget(
        widgets::styledLabel(l.landingProxyAuthOptional(), ui::TextRole::titleSmall, ui::ColorRole::primary));
    _username = field(QStringLiteral("username"), l.landingProxyUsername(), QString(), _form.username,
                      &LandingProxyForm::username);
    column->addWidget(withIcon(QStringLiteral("person"), _username));
    _password = field(QStringLiteral("password"), l.landingProxyPassword(), QString(), _form.password,
                      &LandingProxyForm::password);
    _password->lineEdit()->setEchoMode(QLineEdit::Password);
    QAction* eye = _password->lineEdit()->addAction(
        assets::icon(QStringLiteral("visibility"), ui::Theme::app().onSurfaceVariant()), QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("showPassword"));
    connect(eye, &QAction::triggered, this, [edit = _password->lineEdit(), eye] {
        // The state before this click. When the text was hidden it is shown now, and the icon
        // changes to the one for hiding it again.
        const bool hidden = edit->echoMode() == QLineEdit::Password;
        edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(assets::icon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                  ui::Theme::app().onSurfaceVariant()));
    });
    column->addWidget(withIcon(QStringLiteral("lock"), _password));
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the scroll area and is at least as high, which gives the
    // stretch at its end room to keep the fields at the top.
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    _save = new ui::Button(ui::ButtonKind::filled, l.save());
    _save->setObjectName(QStringLiteral("save"));
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    auto* scaffold = new widgets::BaseScaffold(_form.isEditing() ? l.landingProxyEditTitle() : l.landingProxyAddTitle(),
                                               scroll, {_save}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
}

// Shows the form's current errors, or an empty text where a field has none. Before the first
// change or save it does nothing, so a new proxy's empty fields do not start out marked as wrong.
void LandingProxyEditPage::showErrors()
{
    if (!_checked) {
        return;
    }
    _ip->setErrorText(_form.ipError().value_or(QString()));
    _port->setErrorText(_form.portError().value_or(QString()));
}

// Switches the checks on first, so fields that were never touched show their errors as well.
// Whether the proxy is valid is decided by submit alone; on invalid fields nothing is emitted and
// the page stays as it is.
std::optional<LandingProxy> LandingProxyEditPage::save()
{
    _checked = true;
    showErrors();
    const std::optional<LandingProxy> proxy = _form.submit(_clock);
    if (proxy) {
        emit saved(*proxy);
    }
    return proxy;
}

// Shows the edit page in a sheet and waits until it closes. The page's saved signal pops the route
// with the proxy packed in a QVariant, and that value comes back here as the route's result. The
// builder holds its own copy of proxy, so it does not depend on the caller's.
QCoro::Task<std::optional<LandingProxy>> showLandingProxyEditor(QWidget* context, std::optional<LandingProxy> proxy)
{
    auto builder = [proxy](QWidget* parent, navigation::SheetType) -> QWidget* {
        auto* page = new LandingProxyEditPage(proxy, Clock::system(), parent);
        // The page is also the context object, so the connection ends with it.
        QObject::connect(page, &LandingProxyEditPage::saved, page, [page](const LandingProxy& saved) {
            if (navigation::Navigator* navigator = navigation::Navigator::of(page)) {
                navigator->pop(QVariant::fromValue(saved));
            }
        });
        return page;
    };
    navigation::ExtendProps props;
    props.maxWidth = kSheetWidth;
    QCoro::Task<navigation::RouteResult> shown = navigation::showExtend(context, builder, props);
    const navigation::RouteResult result = co_await shown;
    // Leaving without a save gives no result. That, like a value of another type, is reported as
    // none, so the caller sees a proxy only after a save.
    if (!result || !result->canConvert<LandingProxy>()) {
        co_return std::nullopt;
    }
    const LandingProxy saved = result->value<LandingProxy>();
    co_return saved;
}

// Creates the cipher first because the controller takes a reference to it. Hooks passed in are
// used exactly as given, their edit hook included.
LandingProxyView::LandingProxyView(const PageEnv& env, std::optional<LandingProxyHooks> hooks, QWidget* parent)
    : QWidget(parent), _cipher(std::make_unique<storage::PrefsCipher>())
{
    LandingProxyHooks real =
        hooks ? *hooks : LandingProxyController::hooksOf(env.application, env.globalState, env.actions);
    if (!hooks) {
        // hooksOf is given no widget, so the hook that needs one to open the editor beside is
        // added here.
        real.edit = [this](std::optional<LandingProxy> proxy) {
            return showLandingProxyEditor(this, std::move(proxy));
        };
    }
    _controller = new LandingProxyController(std::move(real), *_cipher, this);

    auto* body = new QWidget;
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(ui::spacing::page, ui::spacing::page, ui::spacing::page, ui::spacing::page);
    _column->setSpacing(12);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The cards have to fit the width of the page, which is why their long texts are cut by
    // oneLine.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    _scaffold = new widgets::BaseScaffold(currentAppLocalizations().landingProxy(), scroll, {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);
    // Connected before load starts, so no change is missed. The direct rebuild shows the loading
    // state at once, since the controller begins with isLoading true.
    connect(_controller, &LandingProxyController::changed, this, &LandingProxyView::rebuild);
    rebuild();
    detached(_controller->load(), this);
}

// Defined here, where PrefsCipher is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
LandingProxyView::~LandingProxyView() = default;

namespace {

// A long name or address is cut with an ellipsis (the whole text as a tooltip) rather than widen the card past
// the page.
QLabel* oneLine(const QString& text, ui::TextRole role, ui::ColorRole color)
{
    auto* label = new widgets::TooltipText(text);
    // Run once now and again on each theme change. The label is the context of the connection, so
    // the call stops when the label is deleted.
    const auto restyle = [label, role, color] {
        const ui::Theme& theme = ui::Theme::app();
        label->setFont(theme.font(role));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.color(color));
        label->setPalette(palette);
    };
    restyle();
    QObject::connect(&ui::Theme::app(), &ui::Theme::changed, label, restyle);
    return label;
}

} // namespace

// Builds the card for one proxy as it is at this moment; a later change shows up through rebuild,
// which makes new cards. The click handlers hold their own copy of the proxy, so they do not point
// into the store's list, which may change while the card is still there.
LandingProxyCard* LandingProxyView::card(const LandingProxy& proxy, bool active)
{
    const auto& l = currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::app();
    auto* card = new LandingProxyCard;
    card->setObjectName(QStringLiteral("proxy_%1").arg(proxy.id));
    // The selector names this one card. A plain QFrame rule would also match the labels inside,
    // because QLabel is a QFrame, and would draw a border around each.
    card->setStyleSheet(
        QStringLiteral("QFrame#%1 { border: %2px solid %3; border-radius: 12px; background: %4; }")
            .arg(card->objectName())
            .arg(active ? 2 : 1)
            .arg(active ? theme.primary().name() : theme.outlineVariant().name(), theme.surfaceContainerLow().name()));
    auto* column = new QVBoxLayout(card);
    // The border takes its width from the contents: the thin one gives its spare pixel back, so every card's icon,
    // name and button stand at the same place.
    const int inset = active ? 0 : 1;
    // On the left, for example, the contents start at 2 + 16 = 18 on the active card and at 1 + 17
    // = 18 on the others.
    column->setContentsMargins(16 + inset, 12 + inset, 8 + inset, 12 + inset);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(iconLabel(active ? QStringLiteral("link") : QStringLiteral("link_off"),
                             active ? theme.primary() : theme.outline(), 24, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title =
        oneLine(proxy.title(), ui::TextRole::titleMedium, active ? ui::ColorRole::primary : ui::ColorRole::onSurface);
    title->setObjectName(QStringLiteral("title"));
    // Names are free text: without this QLabel would guess the format and could render a name
    // containing tags as rich text.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    texts->addWidget(title);
    QLabel* subtitle =
        oneLine(proxy.subtitle(l.landingProxyAuth()), ui::TextRole::bodySmall, ui::ColorRole::onSurfaceVariant);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    card->_subtitle = subtitle;
    texts->addWidget(subtitle);
    // The texts take all the spare width, which pushes the badge and the menu button to the right
    // edge.
    top->addLayout(texts, 1);
    if (active) {
        // The ink of the primary block (screen::primaryBlock) as a role, so the label follows the theme.
        QLabel* badge =
            widgets::styledLabel(l.landingProxyInUse(), ui::TextRole::labelSmall,
                                 theme.isDark() ? ui::ColorRole::secondaryFixed : ui::ColorRole::onPrimaryContainer);
        badge->setObjectName(QStringLiteral("inUse"));
        card->_inUse = badge;
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 2px 8px; font-weight: bold;")
                                 .arg(screen::primaryBlock(theme).fill.name()));
        top->addWidget(badge, 0, Qt::AlignVCenter);
    }
    auto* more = new QToolButton;
    more->setObjectName(QStringLiteral("more"));
    more->setAutoRaise(true);
    more->setIcon(assets::icon(QStringLiteral("more_vert"), theme.onSurfaceVariant()));
    more->setIconSize(QSize(20, 20));
    // The menu is built on each click, so it uses the language and theme of that moment. Its
    // actions go through the view, and exec returns only when the menu has closed.
    connect(more, &QToolButton::clicked, this, [this, more, proxy] {
        const auto& texts = currentAppLocalizations();
        QMenu menu(this);
        const QColor red = ui::Theme::app().error();
        menu.addAction(assets::icon(QStringLiteral("edit"), red), texts.edit(), this,
                       [this, proxy] { detached(_controller->edit(proxy), this); });
        menu.addAction(assets::icon(QStringLiteral("delete"), red), texts.delete_(), this,
                       [this, proxy] { detached(_controller->remove(proxy), this); });
        // The menu's top left corner is placed at the button's bottom left corner.
        menu.exec(more->mapToGlobal(QPoint(0, more->height())));
    });
    top->addWidget(more, 0, Qt::AlignVCenter);
    column->addLayout(top);

    ui::Button* toggle =
        active
            ? new ui::Button(ui::ButtonKind::outlined, assets::icon(QStringLiteral("close"), theme.primary()),
                             l.landingProxyDisable())
            : new ui::Button(ui::ButtonKind::filled, assets::icon(QStringLiteral("rocket_launch"), theme.onPrimary()),
                             l.landingProxyEnable());
    toggle->setObjectName(active ? QStringLiteral("disable") : QStringLiteral("enable"));
    card->_toggle = toggle;
    // Both looks of the button start the same command: Disable also calls activate, with the
    // card's own proxy.
    connect(toggle, &QPushButton::clicked, this, [this, proxy] { detached(_controller->activate(proxy), this); });
    auto* bottom = new QHBoxLayout;
    // Together with the column's right margin of 8 this makes 16, the same as on the left, while
    // the menu button above stays closer to the edge.
    bottom->setContentsMargins(0, 0, 8, 0);
    bottom->addWidget(toggle);
    column->addLayout(bottom);
    return card;
}

// Clears the column and fills it again for one of three states: loading, no proxies, or the list.
// Widgets from an earlier call must not be kept, as each call replaces them.
void LandingProxyView::rebuild()
{
    const auto& l = currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::app();
    // takeAt hands over the layout item but leaves its widget alive. The widget is hidden at once,
    // because deleteLater acts only when control is back in the event loop; the delay lets a
    // widget finish handling its own signal. Stretches have no widget, so only their item is
    // deleted.
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These point to widgets of the previous state, so they are reset before any early return
    // below.
    _cards.clear();
    _add = nullptr;
    _empty = nullptr;
    if (_controller->isLoading()) {
        _scaffold->setActions({});
        auto* progress = new ui::CircularProgress;
        progress->setObjectName(QStringLiteral("loading"));
        _column->addStretch(1);
        _column->addWidget(progress, 0, Qt::AlignCenter);
        _column->addStretch(1);
        return;
    }
    auto* add = new ui::Button(ui::ButtonKind::tonal, l.add());
    add->setObjectName(QStringLiteral("add"));
    _add = add;
    connect(add, &QPushButton::clicked, this, [this] { detached(_controller->add(), this); });
    // Set before the check for an empty list, so the first proxy can be added from there too.
    _scaffold->setActions({add});

    const LandingProxyStore& store = _controller->store();
    // Only readable proxies count: a store holding nothing but unreadable entries shows the empty
    // state.
    if (store.items.isEmpty()) {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("empty"));
        _empty = empty;
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(24, 0, 24, 0);
        column->setSpacing(16);
        // Muted as the other empty states: the icon in the colour of the sentence under it, which stays readable
        // on the page in both themes (the fixed grey was lighter than any other empty state's mark).
        column->addWidget(iconLabel(QStringLiteral("swap_horiz"), theme.onSurfaceVariant(), 64, this), 0,
                          Qt::AlignHCenter);
        QLabel* none =
            widgets::styledLabel(l.landingProxyNoItems(), ui::TextRole::bodyLarge, ui::ColorRole::onSurfaceVariant);
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        column->addWidget(none);
        QLabel* hint =
            widgets::styledLabel(l.landingProxyAddHint(), ui::TextRole::bodySmall, ui::ColorRole::onSurfaceVariant);
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        column->addWidget(hint);
        // A little above the middle, where the other empty states stand.
        _column->addStretch(3);
        _column->addWidget(empty);
        // The spare height is shared 3 to 4: of 700 pixels, 300 go above and 400 below.
        _column->addStretch(4);
        return;
    }
    auto* info = new QFrame;
    info->setObjectName(QStringLiteral("info"));
    const QColor blue = ui::Theme::app().isDark() ? QColor(0x90, 0xCA, 0xF9) : QColor(0x19, 0x76, 0xD2);
    QColor tint = blue;
    tint.setAlphaF(0.12);
    // HexArgb keeps the alpha of the tint, which the plain name would drop. The border uses the
    // full blue.
    info->setStyleSheet(QStringLiteral("QFrame#info { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(tint.name(QColor::HexArgb), blue.name()));
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 12, 12, 12);
    infoRow->setSpacing(8);
    infoRow->addWidget(iconLabel(QStringLiteral("info"), blue, 20, this), 0, Qt::AlignTop);
    // At the body's reading size: the small size crowded its two long lines.
    QLabel* infoText = widgets::styledLabel(l.landingProxyInfo(), ui::TextRole::bodyMedium, ui::ColorRole::onSurface);
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    _column->addWidget(info);
    // The cards follow the order of the store, and _cards has the same order as the page.
    for (const LandingProxy& proxy : store.items) {
        LandingProxyCard* c = card(proxy, store.isActive(proxy));
        _column->addWidget(c);
        _cards << c;
    }
    // Takes the height left over, so a short list stays at the top and its cards are not
    // stretched.
    _column->addStretch(1);
    Q_UNUSED(theme)
}

} // namespace korvel::settings
