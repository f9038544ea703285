/*
 * Draws and assembles the shared look of the account pages: backdrop, error banner, text fields,
 * action button and the frame that holds a page's form in a wide or a phone layout. The widgets
 * mostly paint themselves and read the theme while painting, so a theme change often needs no more
 * than a repaint; what bakes colours into palettes, icons or labels is restyled or rebuilt on the
 * theme's changed signal. The frame keeps the form's holder alive and throws away everything
 * around it whenever the layout or theme changes. Typed text flows from the line edit through the
 * field box to the text field's own signals. The header colour is worked out in one place, so that
 * band, brand text and toolbar buttons agree on light or dark ink.
 */
#include "pages/account/auth_widgets.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "pages/account/auth_page_colors.h"
#include "pages/account/auth_styles.h"
#include "pages/screen/readable_colour.h"
#include "ui/animation.h"
#include "ui/button.h"
#include "ui/color_ext.h"
#include "ui/paint.h"
#include "ui/progress.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QAction>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel::account {
namespace {

using l10n::texts;

// Takes the role's font from the widget's theme and changes its weight only for a positive
// argument; the default of -1 keeps the weight the theme gives that role.
QFont fontOf(const QWidget* widget, ui::TextRole role, int weight = -1)
{
    QFont font = ui::Theme::of(widget).font(role);
    if (weight > 0) {
        font.setWeight(static_cast<QFont::Weight>(weight));
    }
    return font;
}

} // namespace

// ---- AuthPageBackground ------------------------------------------------------------------------------------------

AuthPageBackground::AuthPageBackground(QWidget* parent) : QWidget(parent)
{
    // The colours are read in paintEvent, so a repaint is all a theme change needs here.
    connect(&ui::Theme::app(), &ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

// The phone layout paints flat colours, so the decoded picture is dropped to free its memory.
// Going back to the wide layout needs no extra step: a null pixmap's size differs from the wanted
// one, and the next paint decodes again.
void AuthPageBackground::setMobile(bool mobile)
{
    _mobile = mobile;
    if (_mobile) {
        _picture = QPixmap();
    }
    update();
}

// Besides the painted band, the brand header's text, the toolbar frame and the back button choose
// their ink from this colour. Change it here and not in paintEvent alone, or white ink may end up
// on a light band.
QColor AuthPageBackground::headerColor(const QWidget* widget)
{
    const ui::Theme& theme = ui::Theme::of(widget);
    // In dark the seed's deep shade stays a saturated band over a dark page: the band takes the scheme's muted
    // primary block there, which white still reads on.
    if (theme.isDark()) {
        return screen::primaryBlock(theme).fill;
    }
    return authHeaderBackground(theme.primary(), false);
}

void AuthPageBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ui::Theme& theme = ui::Theme::of(this);
    if (!_mobile) {
        const qreal ratio = devicePixelRatioF();
        // The cached pixmap's size counts device pixels, so the comparison must too: a 1000 by 700
        // widget at ratio 1.5 wants 1500 by 1050. The picture is decoded again only when that size
        // changes, and it is stretched to the widget without keeping its proportions.
        const QSize device = (QSizeF(size()) * ratio).toSize();
        if (_picture.size() != device && !device.isEmpty()) {
            // Decoded straight to the size it is drawn at: the full picture is a screen's worth of memory.
            QImageReader reader(QStringLiteral(":/assets/images/bgm.jpg"));
            reader.setScaledSize(device);
            _picture = QPixmap::fromImage(reader.read());
            // Tells the painter that the pixmap is already in device pixels; without it a picture
            // made for ratio 1.5 would be drawn one and a half times too large.
            _picture.setDevicePixelRatio(ratio);
        }
        // A failed read leaves the pixmap null; the plain surface colour then stands in, and the
        // next paint tries the read again.
        if (_picture.isNull()) {
            painter.fillRect(rect(), theme.surface());
        } else {
            painter.drawPixmap(0, 0, _picture);
        }
        return;
    }
    painter.fillRect(rect(), theme.isDark() ? QColor(0xFF121214) : QColor(Qt::white));
    // The coloured band takes the top 38 percent, so 304 of 800 pixels, and the card is laid over
    // its lower edge by the frame's layout, not from here.
    painter.fillRect(QRect(0, 0, width(), qRound(height() * 0.38)), headerColor(this));
}

// ---- AuthInfoPanel ------------------------------------------------------------------------------------------------

AuthInfoPanel::AuthInfoPanel(QString icon, QString title, QString footer, QWidget* parent)
    : QWidget(parent), _icon(std::move(icon)), _title(std::move(title)), _footer(std::move(footer))
{
    setMinimumWidth(120);
}

// Lays a translucent black over whatever lies behind the panel, 40 percent in light and 60 in
// dark, so that the white icon, title and footer read on the picture. Everything is placed by hand
// from the current size.
void AuthInfoPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    painter.fillRect(rect(), QColor(0, 0, 0, theme.isDark() ? 153 : 102));

    // The circle follows the width between two limits: a panel 120 wide gives 72, one below 112
    // stays at 64, and from 208 on it stays at 160.
    const int diameter = std::min(160, std::max(64, width() - 48));
    const QFont titleFont = fontOf(this, ui::TextRole::displaySmall, QFont::Bold);
    const QFontMetrics metrics(titleFont);
    // Circle, gap and title are centred as one block; the footer is not counted, as it hangs from
    // the bottom edge. With a diameter of 160 and a title line of 40 the block is 224, so in a
    // height of 600 the circle starts at 188.
    const int total = diameter + 24 + metrics.height();
    const QRect circle((width() - diameter) / 2, (height() - total) / 2, diameter, diameter);
    // The light's centre is moved up and left by a fifth of the diameter, 32 pixels at 160, which
    // makes the disc look lit from that corner.
    QRadialGradient highlight(circle.center() - QPoint(diameter / 5, diameter / 5), diameter * 0.8);
    highlight.setColorAt(0, QColor(255, 255, 255, 80));
    highlight.setColorAt(1, QColor(255, 255, 255, 26));
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
    painter.setBrush(highlight);
    painter.drawEllipse(circle);
    const int iconSize = diameter / 2;
    const QPixmap icon = assets::iconPixmap(_icon, Qt::white, iconSize, devicePixelRatioF());
    painter.drawPixmap(circle.center() - QPoint(iconSize / 2, iconSize / 2), icon);

    painter.setPen(Qt::white);
    painter.setFont(titleFont);
    const QRect titleRect(8, circle.bottom() + 24, width() - 16, metrics.height());
    painter.drawText(titleRect, Qt::AlignCenter, metrics.elidedText(_title, Qt::ElideRight, titleRect.width()));

    if (!_footer.isEmpty()) {
        const QFont small = fontOf(this, ui::TextRole::bodySmall);
        painter.setFont(small);
        const QFontMetrics sm(small);
        const QRect footerRect(8, height() - 24 - sm.height(), width() - 16, sm.height());
        painter.drawText(footerRect, Qt::AlignCenter, sm.elidedText(_footer, Qt::ElideRight, footerRect.width()));
    }
}

// ---- AuthFormErrorBanner ------------------------------------------------------------------------------------------

AuthFormErrorBanner::AuthFormErrorBanner(QWidget* parent)
    : QFrame(parent), _icon(new QLabel(this)), _text(new QLabel(this)), _detailButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("authErrorBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    _icon->setFixedSize(18, 18);
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _text->setTextFormat(Qt::PlainText);
    _detailButton->setAutoRaise(true);
    _detailButton->setCursor(Qt::PointingHandCursor);
    _detailButton->setToolTip(texts().cannotConnectApiHost());
    // Centred on the text's lines: the detail button is taller than one line, and a top-aligned icon then sat
    // above the text.
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    row->addWidget(_text, 1);
    row->addWidget(_detailButton, 0, Qt::AlignVCenter);
    connect(_detailButton, &QToolButton::clicked, this, &AuthFormErrorBanner::showDetail);
    // The label's palette and both icons hold colours fixed by setMessage, so it is run again with
    // the values kept from the last call.
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] { setMessage(message(), _iconName, _detail); });
    // An empty message hides the banner, so it starts out taking no room in its layout.
    setMessage({});
}

// Sets message, icon and detail together: each call replaces all three, and the icon name and
// detail are kept for the theme change and the detail box. Whether the banner shows depends on the
// message alone, so a detail without a message stays unseen.
void AuthFormErrorBanner::setMessage(const QString& message, const QString& icon, const QString& detail)
{
    const ui::Theme& theme = ui::Theme::of(this);
    _iconName = icon;
    _detail = detail;
    _text->setText(message);
    _text->setFont(fontOf(this, ui::TextRole::bodyMedium));
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, theme.onErrorContainer());
    _text->setPalette(palette);
    _icon->setPixmap(assets::iconPixmap(icon, theme.error(), 18, devicePixelRatioF()));
    _detailButton->setIcon(assets::icon(QStringLiteral("error_outline"), theme.error()));
    // A detail of blanks only counts as none and offers no button.
    _detailButton->setVisible(!detail.trimmed().isEmpty());
    setVisible(!message.isEmpty());
    update();
}

QString AuthFormErrorBanner::message() const { return _text->text(); }

void AuthFormErrorBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    painter.setPen(QPen(ui::color_ext::withAlphaF(theme.error(), 0.25), 1));
    painter.setBrush(ui::color_ext::withAlphaF(theme.errorContainer(), 0.35));
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it is drawn sharp and
    // is not cut at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// Shows the kept detail in a fixed-width font. The call returns once the box is closed; a
// setMessage that arrives while it is open does not change the text already shown.
void AuthFormErrorBanner::showDetail()
{
    QMessageBox box(QMessageBox::NoIcon, texts().cannotConnectApiHost(), _detail, QMessageBox::NoButton, this);
    box.setIconPixmap(
        assets::iconPixmap(QStringLiteral("cloud_off"), ui::Theme::of(this).error(), 24, devicePixelRatioF()));
    box.addButton(texts().confirm(), QMessageBox::AcceptRole);
    QFont mono(assets::monoFamily());
    mono.setPixelSize(13);
    box.setFont(mono);
    box.exec();
}

// ---- AuthFieldBox -------------------------------------------------------------------------------------------------

namespace {

constexpr int kLabelHeight = 18; // the label line above the box
constexpr int kLabelGap = 6;     // label to box
constexpr int kBoxHeight = 48;
constexpr int kBoxSide = 14;      // text to the box's edge
constexpr int kSupportingGap = 4; // box to the error line

} // namespace

AuthFieldBox::AuthFieldBox(const QString& label, QWidget* parent)
    : QWidget(parent), _edit(new QLineEdit(this)), _label(label)
{
    // The box draws the outline and the fill; the line edit only the text.
    _edit->setProperty("korvelBare", true);
    _edit->setFrame(false);
    _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The filter lets the box repaint its outline and label when the edit gains or loses focus,
    // and refit the hint before the edit paints.
    _edit->installEventFilter(this);
    // Focus given to the box goes to the line edit, so callers need not know which child takes the
    // typing.
    setFocusProxy(_edit);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_edit, &QLineEdit::textChanged, this, &AuthFieldBox::textChanged);
    connect(&ui::Theme::app(), &ui::Theme::changed, this, &AuthFieldBox::restyle);
    restyle();
}

QString AuthFieldBox::text() const { return _edit->text(); }
void AuthFieldBox::setText(const QString& text) { _edit->setText(text); }

void AuthFieldBox::setLabel(const QString& label)
{
    _label = label;
    update();
}

// The layout is asked for a new height only when the error line appears or goes. One error
// replacing another needs just a repaint, because the text is cut to a single line and the height
// stays the same.
void AuthFieldBox::setErrorText(const QString& text)
{
    if (_error == text) {
        return;
    }
    const bool lineChanged = _error.isEmpty() != text.isEmpty();
    _error = text;
    if (lineChanged) {
        updateGeometry();
    }
    update();
}

// Puts a widget at the box's right end, or clears the place for null. The one replaced is hidden
// but not deleted, and remains a child of this box unless its owner moves it.
void AuthFieldBox::setTrailing(QWidget* trailing)
{
    if (_trailing && _trailing != trailing) {
        _trailing->hide();
    }
    _trailing = trailing;
    if (_trailing) {
        _trailing->setParent(this);
        // Changing the parent hides a widget, so it must be shown again.
        _trailing->show();
    }
    // The box's own size has not changed, so no resize event would come to make room for the new
    // widget.
    layoutChildren();
}

// Sets the edit's font and palette, which unlike the painted outline do not follow the theme by
// themselves; run once at the start and at each theme change.
void AuthFieldBox::restyle()
{
    const ui::Theme& theme = ui::Theme::of(this);
    QFont font = theme.font(ui::TextRole::bodyLarge);
    font.setPixelSize(15);
    _edit->setFont(font);
    QPalette palette = _edit->palette();
    // The edit must stay see-through, or it would cover the fill that paintEvent draws under it.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, theme.onSurface());
    // The hint's half-strength on-surface-variant as it shows in the filled box, on the phone's card (white in
    // light) and on the wide layout's surface; where that falls short of reading its tone moves until it reads
    // on both (a tenth past the ratio: painting rounds the box's translucent fill).
    const QColor fill = AuthFormFieldStyle::fill(theme);
    const auto boxOn = [&fill](const QColor& under) {
        // The fill's colour is passed without its alpha, because the alpha goes in separately as
        // the blend's weight.
        return ui::color_ext::blend(under, QColor(fill.rgb()), fill.alphaF());
    };
    const QColor onCard = boxOn(theme.isDark() ? theme.surface() : QColor(Qt::white));
    const QColor onPage = boxOn(theme.surface());
    const QColor hint = ui::color_ext::blend(onCard, theme.onSurfaceVariant(), 0.5);
    constexpr double kAim = screen::kTextContrast + 0.1;
    // The inner call moves the hint until it reads on the card, and the outer one starts from that
    // result and moves it on if the page's surface asks for more. In dark both backgrounds are the
    // same.
    palette.setColor(QPalette::PlaceholderText,
                     screen::readableOn(screen::readableOn(hint, onCard, kAim), onPage, kAim));
    palette.setColor(QPalette::Disabled, QPalette::Text, ui::color_ext::withAlphaF(theme.onSurface(), 0.38));
    _edit->setPalette(palette);
    update();
}

// The label's line keeps its room even when the label is empty, so boxes side by side stay level.
// The box covers rows 24 to 71, and bottom() gives 71, which is why code placing things below it
// adds 1.
QRect AuthFieldBox::boxRect() const { return {0, kLabelHeight + kLabelGap, width(), kBoxHeight}; }

QSize AuthFieldBox::sizeHint() const
{
    const int line =
        _error.isEmpty() ? 0 : kSupportingGap + QFontMetrics(fontOf(this, ui::TextRole::bodySmall)).height();
    return {280, kLabelHeight + kLabelGap + kBoxHeight + line};
}

QSize AuthFieldBox::minimumSizeHint() const { return {120, sizeHint().height()}; }

void AuthFieldBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Works inwards from the right edge. For a width of 300 and no trailing widget the edit gets x 14
// and width 272. With a trailing widget whose hint is 36 by 36, that one lands at x 258, and the
// edit ends 4 before it with a width of 240.
void AuthFieldBox::layoutChildren()
{
    const QRect box = boxRect();
    int right = box.right() - kBoxSide + 1;
    if (_trailing) {
        const QSize hint = _trailing->sizeHint();
        // A tall trailing widget is held to the box's height less 8, so it stays clear of the
        // outline.
        const int h = std::min(box.height() - 8, hint.height());
        _trailing->setGeometry(box.right() - 6 - hint.width() + 1, box.top() + (box.height() - h) / 2, hint.width(), h);
        right = _trailing->x() - 4;
    }
    const int h = _edit->sizeHint().height();
    // In a very narrow field the room can fall below nothing; the width then stops at 0.
    _edit->setGeometry(kBoxSide, box.top() + (box.height() - h) / 2, std::max(0, right - kBoxSide), h);
}

// Watches the edit without taking its events: the base class lets them through. The outline and
// label belong to this box, so the edit's own repaint on a focus change would leave them in the
// old colours.
bool AuthFieldBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    if (watched == _edit && (event->type() == QEvent::Resize || event->type() == QEvent::Paint)) {
        // Checking at each paint also catches a new hint, font or margin, for which no other
        // notice is taken here. A changed hint causes one more paint, and that one finds nothing
        // left to change.
        fitHint();
    }
    return QWidget::eventFilter(watched, event);
}

// Shows the hint whole or not at all, moving it to the tooltip when it is too long. A hint 200
// wide in a room of 150 is kept in _hint, the placeholder is emptied and the tooltip takes the
// text. On the next run the placeholder is empty but _hintLeftOut is set, so the kept hint
// survives, and once the room reaches 200 it is put back and the tooltip cleared.
void AuthFieldBox::fitHint()
{
    const QString shown = _edit->placeholderText();
    // A hint set since (or cleared by its owner) replaces the one kept.
    if (!shown.isEmpty() || !_hintLeftOut) {
        _hint = shown;
    }
    if (_hint.isEmpty()) {
        _hintLeftOut = false;
        return;
    }
    const QMargins margins = _edit->textMargins();
    constexpr int kLineEditMargin = 2; // QLineEdit's own on each side
    const int room = _edit->contentsRect().width() - margins.left() - margins.right() - 2 * kLineEditMargin;
    const bool fits = _edit->fontMetrics().horizontalAdvance(_hint) <= room;
    _hintLeftOut = !fits;
    // Writes only a real difference. Since this runs from the edit's paint event and a new
    // placeholder asks for a repaint, writing each time could keep the edit painting without end.
    if (shown != (fits ? _hint : QString())) {
        _edit->setPlaceholderText(fits ? _hint : QString());
    }
    // Only an empty tooltip or the hint itself is touched, so a different tooltip set by the
    // field's owner stays.
    if (_edit->toolTip().isEmpty() || _edit->toolTip() == _hint) {
        _edit->setToolTip(fits ? QString() : _hint);
    }
}

void AuthFieldBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const FieldBorders& borders = AuthFormFieldStyle::borders(theme);
    const bool focused = _edit->hasFocus();
    const bool error = !_error.isEmpty();
    // An error decides the border first and focus second, so a focused field with an error keeps
    // its error look.
    const FieldBorder& border =
        error ? (focused ? borders.errorFocused : borders.error) : (focused ? borders.focused : borders.enabled);
    if (!isEnabled()) {
        // Locked while the form's request runs: label and box fade like any disabled control.
        painter.setOpacity(0.45);
    }

    if (!_label.isEmpty()) {
        QFont labelFont = fontOf(this, ui::TextRole::labelLarge, focused ? QFont::DemiBold : QFont::Medium);
        labelFont.setPixelSize(13);
        painter.setFont(labelFont);
        painter.setPen(focused ? theme.primary() : ui::color_ext::withAlphaF(theme.onSurface(), 0.75));
        const QRect labelRect(2, 0, width() - 4, kLabelHeight);
        painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                         ui::elideToFit(QFontMetrics(labelFont), _label, labelRect.width()));
    }

    // A pen is drawn centred on its path, so the path moves in by half the border's width: a
    // border of 2 gives an inset of 1. The thicker focused outline then grows inwards and is not
    // cut at the widget's sides.
    const double inset = border.width / 2;
    const QRectF box = QRectF(boxRect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(border.color, border.width));
    painter.setBrush(AuthFormFieldStyle::fill(theme));
    painter.drawRoundedRect(box, border.radius, border.radius);

    if (error) {
        const QFont small = fontOf(this, ui::TextRole::bodySmall);
        painter.setFont(small);
        painter.setPen(theme.error());
        // Starts at 71 + 1 + 4 = 76, within the extra height that sizeHint adds while an error is
        // set.
        const QRect line(4, boxRect().bottom() + 1 + kSupportingGap, width() - 8, QFontMetrics(small).height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignTop,
                         QFontMetrics(small).elidedText(_error, Qt::ElideRight, line.width()));
    }
}

// ---- AuthTextField ------------------------------------------------------------------------------------------------

AuthTextField::AuthTextField(const QString& label, const QString& hint, bool password, QWidget* parent)
    : QWidget(parent), _field(new AuthFieldBox(label, this)), _password(password)
{
    // Wraps the box in a layout without margins and passes its text changes and Enter on as this
    // widget's own signals, so pages deal with the field and not with the line edit inside.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_field);
    _field->lineEdit()->setPlaceholderText(hint);
    setFocusProxy(_field->lineEdit());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_field, &AuthFieldBox::textChanged, this, &AuthTextField::textChanged);
    connect(_field->lineEdit(), &QLineEdit::returnPressed, this, &AuthTextField::submitted);
    if (_password) {
        _toggle = new QToolButton(_field);
        _toggle->setObjectName(QStringLiteral("passwordEye"));
        _toggle->setAutoRaise(true);
        _toggle->setCursor(Qt::PointingHandCursor);
        // Clicking the eye must not take the focus from the edit, and Tab passes it by on the way
        // to the next field.
        _toggle->setFocusPolicy(Qt::NoFocus);
        _toggle->setIconSize(QSize(22, 22));
        _toggle->setFixedSize(36, 36);
        // Cursor and icon size come before this call, because setTrailing reads the button's size
        // hint when it places it.
        _field->setTrailing(_toggle);
        connect(_toggle, &QToolButton::clicked, this, [this] { setObscured(!_obscured); });
        connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] { setObscured(_obscured); });
        setObscured(true);
    }
}

QString AuthTextField::text() const { return _field->text(); }
void AuthTextField::setText(const QString& text) { _field->setText(text); }
void AuthTextField::setErrorText(const QString& text) { _field->setErrorText(text); }
QString AuthTextField::errorText() const { return _field->errorText(); }

// Sets the echo mode and the eye's icon. It is also called with the value unchanged, just to tint
// the icon anew after a change of theme or enabled state. A plain field has no eye, so it only
// notes the flag and returns. The icon shows what a click will do: the open eye while the text is
// hidden.
void AuthTextField::setObscured(bool obscured)
{
    _obscured = obscured;
    if (!_password) {
        return;
    }
    _field->lineEdit()->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // A locked field's eye fades with it: the style's own disabled form of a primary icon stayed bright.
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor ink = isEnabled() ? theme.primary() : ui::color_ext::withAlphaF(theme.onSurface(), 0.38);
    _toggle->setIcon(assets::icon(obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), ink));
}

// Qt sends this change when an ancestor is disabled or enabled as well, so the eye's tint follows
// a whole form being locked.
void AuthTextField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && _password) {
        setObscured(_obscured);
    }
}

// ---- AuthActionButton ---------------------------------------------------------------------------------------------

AuthActionButton::AuthActionButton(const QString& text, const QString& icon, QWidget* parent)
    : QPushButton(parent), _text(text), _iconName(icon)
{
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&ui::Theme::app(), &ui::Theme::changed, this, qOverload<>(&QWidget::update));
    // The label is painted from _text and the button's own text stays empty, so the accessible
    // name has to be set by hand for screen readers.
    setAccessibleName(text);
}

void AuthActionButton::setContent(const QString& text, const QString& icon)
{
    _text = text;
    _iconName = icon;
    setAccessibleName(text);
    update();
}

// Turns the running state on or off and disables the button while it lasts. Leaving the busy state
// enables the button whatever it was before, so a caller that wants it off must disable it after
// this call. Calling again while busy changes the label and leaves the ring turning without a
// jump.
void AuthActionButton::setBusy(bool busy, const QString& busyText)
{
    _busy = busy;
    _busyText = busyText;
    setEnabled(!busy);
    if (busy && !_cycle) {
        _cycle = new ui::AnimationController(ui::kIndeterminateCycleMs, this);
        connect(_cycle, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        _cycle->repeat();
    } else if (!busy && _cycle) {
        // The controller exists only while the button is busy, so an idle button gets no repaints
        // from a running animation.
        delete _cycle;
        _cycle = nullptr;
    }
    update();
}

// Paints the whole button, with no help from the style. A busy button is disabled too, so the
// tests look at _busy as well: it keeps the primary fill and full ink, and only a button that is
// off without being busy goes pale.
void AuthActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    QColor fill = theme.primary();
    if (!isEnabled() && !_busy) {
        fill = ui::color_ext::withAlphaF(theme.onSurface(), 0.12);
    } else if (isDown() && !_busy) {
        fill = fill.darker(115);
    } else if (underMouse() || hasFocus()) {
        fill = fill.lighter(108);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), 12, 12);
    // Off (not busy), the label takes the disabled look every other control has: on-primary on the pale fill
    // was all but invisible.
    const bool off = !isEnabled() && !_busy;
    const QColor ink = off ? ui::color_ext::withAlphaF(theme.onSurface(), 0.38) : theme.onPrimary();
    QFont font = fontOf(this, ui::TextRole::titleMedium, QFont::Bold);
    painter.setFont(font);
    painter.setPen(ink);
    const QFontMetrics metrics(font);
    if (_busy) {
        // The turning ring beside a label that says what runs (the button's own when nothing more is said).
        const QString label = _busyText.isEmpty() ? _text : _busyText;
        const int ring = 18;
        const int gap = 10;
        // One pixel over the advance: text measured to its exact width can still be cut.
        const int textWidth = std::min(metrics.horizontalAdvance(label) + 1, std::max(0, width() - 24 - ring - gap));
        const int x = std::max(12, (width() - ring - gap - textWidth) / 2);
        const auto [startDeg, spanDeg] = ui::indeterminateArc(_cycle ? _cycle->value() : 0.0);
        QPen pen(ink, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so 90 degrees are passed as 1440.
        painter.drawArc(QRect(x, (height() - ring) / 2, ring, ring), static_cast<int>(startDeg * 16),
                        static_cast<int>(spanDeg * 16));
        painter.setPen(ink);
        painter.drawText(QRect(x + ring + gap, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(label, Qt::ElideRight, textWidth));
        return;
    }
    const int iconSize = 20;
    const int textWidth = metrics.horizontalAdvance(_text);
    const int contentWidth = (_iconName.isEmpty() ? 0 : iconSize + 8) + textWidth;
    // Icon and label are centred as one piece: in a width of 300 a label 100 wide with an icon
    // makes 128, so the icon starts at 86 and the text at 114. A label too long for the button
    // starts at the 12 margin and is cut 12 before the right edge.
    int x = std::max(12, (width() - contentWidth) / 2);
    if (!_iconName.isEmpty()) {
        painter.drawPixmap(x, (height() - iconSize) / 2,
                           assets::iconPixmap(_iconName, ink, iconSize, devicePixelRatioF()));
        x += iconSize + 8;
    }
    painter.drawText(QRect(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(_text, Qt::ElideRight, width() - x - 12));
}

// ---- AuthPageFrame ------------------------------------------------------------------------------------------------

namespace {

// The mobile card: surface (dark) or white, radius 20, a soft shadow, at most 400 wide.
class AuthFormCard : public QWidget {
public:
    explicit AuthFormCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ui::Theme& theme = ui::Theme::of(this);
        // These margins are the room for the shadow. The widest ring grows by 4 at the sides, 2 at
        // the top and 6 at the bottom, exactly up to the widget's edges, so a larger shadow needs
        // larger margins here.
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -6);
        // Drawn from the widest ring to the narrowest, so the layers pile up and darken towards
        // the card. The whole-number division gives alphas of 2, 2, 4 and 8 in light, and 5, 7, 11
        // and 22 in dark.
        for (int i = 4; i > 0; --i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, (theme.isDark() ? 22 : 8) / i));
            painter.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 20 + i, 20 + i);
        }
        painter.setBrush(theme.isDark() ? theme.surface() : QColor(Qt::white));
        painter.drawRoundedRect(box, 20, 20);
    }
};

// The right pane of the desktop layout: the page's surface colour over the background picture.
class SurfacePane : public QWidget {
public:
    explicit SurfacePane(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ui::Theme::of(this).surface());
    }
};

// Plain text keeps a page's wording from being read as markup, should it hold tags or angle
// brackets.
QLabel* makeLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The colour is fixed in the label's palette and does not follow the theme; the frame gets new
// colours by making its labels anew in rebuild().
void colour(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

AuthPageFrame::AuthPageFrame(Texts texts, QWidget* parent)
    : QWidget(parent),
      _texts(std::move(texts)),
      _background(new AuthPageBackground(this)),
      _holder(new QWidget),
      _content(new QVBoxLayout(_holder))
{
    // The holder starts without a parent; rebuild() places it in the current layout and takes it
    // out again before the next one is made.
    _content->setContentsMargins(0, 0, 0, 0);
    _content->setSpacing(0);
    // The labels and the brand circle carry fonts and colours fixed when they were made, so a
    // theme change makes them all anew and a repaint would not do.
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] { rebuild(); });
    // No layout is set yet, and an empty _mobile equals neither value, so this passes the check in
    // setMobile and builds the first layout.
    setMobile(false);
}

bool AuthPageFrame::isMobile() const { return _mobile.value_or(false); }

void AuthPageFrame::setMobile(bool mobile)
{
    if (_mobile == mobile) {
        return;
    }
    _mobile = mobile;
    rebuild();
}

// Takes the overlay in as a child on top of the page. The place function is called at once and
// again at each resize with the frame's size, so it should work out the position from that size
// and not from earlier calls.
void AuthPageFrame::addOverlay(QWidget* overlay, std::function<void(QWidget*, const QSize&)> place)
{
    overlay->setParent(this);
    _overlays.append({overlay, std::move(place)});
    overlay->show();
    overlay->raise();
    _overlays.last().second(overlay, size());
}

// Moves the column down by this much more: an inset of 20 makes a top of 72 into 92. The value is
// kept, and rebuild() applies it to each new column through applyTopMargin.
void AuthPageFrame::setTopInset(int inset)
{
    if (inset == _topInset) {
        return;
    }
    _topInset = inset;
    applyTopMargin();
}

namespace {

// The column's top: 16 under the toolbar's buttons (16 from the top, 40 high); 8 under them where the phone's header
// gave way, to keep the card's room.
constexpr int kColumnTop = 72;
constexpr int kColumnTopWithoutHeader = 64;

} // namespace

// Fits the header first, because the top depends on whether it is left showing: 64 on the phone
// without a header, else 72, plus the inset.
void AuthPageFrame::applyTopMargin()
{
    if (!_columnLayout) {
        return;
    }
    fitMobileHeader();
    QMargins margins = _columnLayout->contentsMargins();
    // isHidden tells whether the header was itself hidden. isVisible would also be false as long
    // as the window is not on screen, and would pick the wrong top at the first build.
    const bool bare = isMobile() && (!_header || _header->isHidden());
    margins.setTop((bare ? kColumnTopWithoutHeader : kColumnTop) + _topInset);
    if (margins != _columnLayout->contentsMargins()) {
        _columnLayout->setContentsMargins(margins);
    }
}

// Decides from the window's height which header parts stay. Say the column needs 700 in full, 100
// of it for the circle's part: at 700 all is shown, at 650 the circle goes and the remaining 600
// fit, and at 580 the whole header goes.
void AuthPageFrame::fitMobileHeader()
{
    if (!_header || !_column) {
        return;
    }
    // The column's height with every part of the header shown, whatever is hidden now (and the top it then has).
    const int icon = _headerIcon ? _headerIcon->sizeHint().height() : 0;
    const bool iconHidden = _headerIcon && _headerIcon->isHidden();
    // Hidden parts are missing from the column's measure, so they are added back. With a header of
    // 200, half of it the circle, and both hidden, the column measures 492; 100 for the rest of
    // the header, 8 for the lower top and 100 for the circle give 700 again. Each state thus leads
    // to the same total, and the header does not flip between shown and hidden.
    int full = _column->sizeHint().height();
    if (_header->isHidden()) {
        full += _header->sizeHint().height() + kColumnTop - kColumnTopWithoutHeader;
    }
    if (iconHidden) {
        full += icon;
    }
    const int room = height();
    if (_headerIcon) {
        _headerIcon->setVisible(full <= room);
    }
    _header->setVisible(full - icon <= room);
}

bool AuthPageFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The column's content changed (a banner, error lines): the header may fit again, or no longer.
    // After the requests already posted: the column's measure lags its parts' until they have been laid out.
    if (watched == _column && event->type() == QEvent::LayoutRequest && !_fitPending) {
        // Many requests may come before the queued call runs; the flag lets them share one.
        _fitPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the work, so that a request caused by the header or margin
                // changing can queue another run. That one reaches the same result, changes
                // nothing and ends the chain.
                _fitPending = false;
                applyTopMargin();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void AuthPageFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Background and page root are not in a layout of the frame, so they are sized by hand.
    _background->setGeometry(rect());
    if (_layoutRoot) {
        _layoutRoot->setGeometry(rect());
    }
    // The header's fit depends on the frame's height, so it is judged again at each resize.
    applyTopMargin();
    for (auto& [overlay, place] : _overlays) {
        if (overlay) {
            place(overlay, size());
            overlay->raise();
        }
    }
}

// Throws the page's surroundings away and builds them anew for the current layout and theme,
// around the same holder. The form's widgets therefore keep their text and state when the window
// changes between wide and narrow.
void AuthPageFrame::rebuild()
{
    const bool mobile = isMobile();
    const ui::Theme& theme = ui::Theme::of(this);
    _background->setMobile(mobile);
    // Must come before the delete: the holder is by now a child somewhere below _layoutRoot and
    // would be destroyed with it, form and all.
    _holder->setParent(nullptr);
    // The column, its layout, the title and the header parts die here as well. Their pointers are
    // set again below before applyTopMargin reads them.
    delete _layoutRoot;
    _layoutRoot = new QWidget(this);
    _layoutRoot->setGeometry(rect());

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent by attributes, not by a style sheet: a sheet on an ancestor would hand every field below it to
    // the style-sheet style, which paints the line edits' own white boxes.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    _column = column;
    _columnLayout = columnLayout;
    // Lets eventFilter hear when the column's content asks for a new layout.
    column->installEventFilter(this);
    _header = nullptr;
    _headerIcon = nullptr;
    scroll->setWidget(column);
    // After setWidget, which turns the filling on: a filled column hid the phone layout's coloured header.
    column->setAutoFillBackground(false);

    auto* title = makeLabel(_texts.title, column);
    title->setObjectName(QStringLiteral("authTitle"));
    _title = title;
    auto* subtitle = makeLabel(_texts.subtitle, column);

    if (!mobile) {
        auto* row = new QHBoxLayout(_layoutRoot);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* info = new AuthInfoPanel(_texts.icon, _texts.panelTitle, _texts.footer, _layoutRoot);
        // The panes share the width 4 to 6, so a frame 1000 wide gives the info panel 400 and the
        // form 600.
        row->addWidget(info, 4);
        auto* right = new SurfacePane(_layoutRoot);
        auto* rightLayout = new QVBoxLayout(right);
        rightLayout->setContentsMargins(0, 0, 0, 0);
        rightLayout->addWidget(scroll);
        row->addWidget(right, 6);

        // The top is a first value; applyTopMargin, at the end of the build, puts in the final one
        // with the inset.
        columnLayout->setContentsMargins(24, 72, 24, 24);
        columnLayout->addStretch(1);
        auto* inner = new QWidget(column);
        inner->setMaximumWidth(420);
        auto* innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(0, 0, 0, 0);
        innerLayout->setSpacing(0);
        title->setFont(fontOf(this, ui::TextRole::headlineMedium, QFont::Bold));
        colour(title, theme.primary());
        subtitle->setFont(fontOf(this, ui::TextRole::bodyLarge));
        colour(subtitle, theme.onSurfaceVariant());
        innerLayout->addWidget(title);
        innerLayout->addSpacing(8);
        innerLayout->addWidget(subtitle);
        innerLayout->addSpacing(28);
        innerLayout->addWidget(_holder);
        auto* centred = new QHBoxLayout;
        centred->addStretch(1);
        // The large stretch gives the form nearly all the width until its maximum of 420, and the
        // rest goes to the sides. In a pane 600 wide the margins leave 552, so 66 remain on each
        // side. With equal stretches the form would be squeezed to a third on a narrow pane.
        centred->addWidget(inner, 100);
        centred->addStretch(1);
        columnLayout->addLayout(centred);
        columnLayout->addStretch(1);
    } else {
        auto* root = new QVBoxLayout(_layoutRoot);
        root->setContentsMargins(0, 0, 0, 0);
        root->addWidget(scroll);
        // 16 below the toolbar's buttons (16 from the top, 40 high), so the brand circle does not touch them.
        columnLayout->setContentsMargins(12, 72, 12, 16);
        columnLayout->setSpacing(0);
        const QColor header = AuthPageBackground::headerColor(this);
        // Text and circle in the header take one ink, chosen from the band's colour: white where
        // the band needs it, else the primary colour.
        const QColor foreground = needsLightForeground(header) ? QColor(Qt::white) : theme.primary();
        // The brand header in one piece, and its circle with the gap after it in another, so that on a short
        // window the circle, then the whole header, give way to the card.
        const bool withIcon = !_texts.icon.isEmpty() && _texts.mobileIcon;
        // With nothing to show no header is made; _header stays null, and applyTopMargin then uses
        // the smaller top.
        if (withIcon || _texts.brandTitle || !_texts.headerSubtitle.isEmpty()) {
            _header = new QWidget(column);
            _header->setObjectName(QStringLiteral("authBrandHeader"));
            auto* headerColumn = new QVBoxLayout(_header);
            headerColumn->setContentsMargins(0, 0, 0, 20);
            headerColumn->setSpacing(0);
            if (withIcon) {
                _headerIcon = new QWidget(_header);
                _headerIcon->setObjectName(QStringLiteral("authHeaderIcon"));
                auto* iconColumn = new QVBoxLayout(_headerIcon);
                const bool more = _texts.brandTitle || !_texts.headerSubtitle.isEmpty();
                // The gap of 12 belongs to the circle's own widget, so hiding that widget frees 88
                // + 12 = 100 and leaves no hole above the title. With no text below, no gap is
                // needed.
                iconColumn->setContentsMargins(0, 0, 0, more ? 12 : 0);
                auto* badge = new QLabel(_headerIcon);
                badge->setFixedSize(88, 88);
                // The pixmap is made in device pixels, 132 by 132 at ratio 1.5, and then marked
                // with the ratio, so the drawing below can use the logical 88 by 88.
                QPixmap circle(QSize(88, 88) * devicePixelRatioF());
                circle.setDevicePixelRatio(devicePixelRatioF());
                circle.fill(Qt::transparent);
                {
                    // The inner block ends the painter before the pixmap is handed to the label.
                    QPainter p(&circle);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(QPen(ui::color_ext::withAlphaF(foreground, 0.35), 1.5));
                    p.setBrush(ui::color_ext::withAlphaF(foreground, 0.18));
                    p.drawEllipse(QRectF(1, 1, 86, 86));
                    // The icon of 44 sits in the middle of the 88: (88 - 44) / 2 = 22 from the
                    // left and top.
                    p.drawPixmap(22, 22, assets::iconPixmap(_texts.icon, foreground, 44, devicePixelRatioF()));
                }
                badge->setPixmap(circle);
                iconColumn->addWidget(badge, 0, Qt::AlignHCenter);
                headerColumn->addWidget(_headerIcon);
            }
            if (_texts.brandTitle) {
                auto* brand = makeLabel(brandShortTitle(), _header);
                QFont font = fontOf(this, ui::TextRole::headlineSmall, QFont::Bold);
                font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
                brand->setFont(font);
                brand->setAlignment(Qt::AlignCenter);
                colour(brand, foreground);
                headerColumn->addWidget(brand);
            }
            if (!_texts.headerSubtitle.isEmpty()) {
                if (_texts.brandTitle) {
                    headerColumn->addSpacing(6);
                }
                auto* headerSubtitle = makeLabel(_texts.headerSubtitle, _header);
                headerSubtitle->setAlignment(Qt::AlignCenter);
                headerSubtitle->setFont(fontOf(this, ui::TextRole::bodyMedium));
                colour(headerSubtitle, ui::color_ext::withAlphaF(foreground, 0.88));
                headerColumn->addWidget(headerSubtitle);
            }
            columnLayout->addWidget(_header);
        }
        auto* card = new AuthFormCard(column);
        card->setMaximumWidth(400);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(24, 20, 24, 20);
        cardLayout->setSpacing(0);
        title->setFont(fontOf(this, ui::TextRole::titleLarge, QFont::Bold));
        title->setAlignment(Qt::AlignCenter);
        colour(title, theme.primary());
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setFont(fontOf(this, ui::TextRole::bodyMedium));
        colour(subtitle, theme.onSurfaceVariant());
        cardLayout->addWidget(title);
        cardLayout->addSpacing(6);
        cardLayout->addWidget(subtitle);
        cardLayout->addSpacing(20);
        cardLayout->addWidget(_holder);
        auto* centred = new QHBoxLayout;
        centred->addStretch(1);
        // As in the wide layout, the card takes nearly all the width up to its maximum, here 400,
        // and the side stretches take what is left.
        centred->addWidget(card, 100);
        centred->addStretch(1);
        columnLayout->addLayout(centred);
        if (!_texts.footer.isEmpty()) {
            columnLayout->addSpacing(16);
            auto* footer = makeLabel(_texts.footer, column);
            footer->setAlignment(Qt::AlignCenter);
            footer->setFont(fontOf(this, ui::TextRole::bodySmall));
            colour(footer, theme.onSurfaceVariant());
            columnLayout->addWidget(footer);
        }
        columnLayout->addStretch(1);
    }
    // Only now is the column complete, so its measure can tell whether the header fits.
    applyTopMargin();
    // Taking the holder out of its old parent hid it, and placing it in the new layout does not
    // undo that.
    _holder->show();
    _layoutRoot->show();
    // The new root was made after the overlays and must lie over the background, so it goes to the
    // top and the overlays are then raised over it in the order they were added.
    _layoutRoot->raise();
    for (auto& [overlay, place] : _overlays) {
        if (overlay) {
            overlay->raise();
        }
    }
}

// Gives the bare declarations of a style sheet, with no selector, so the caller wraps them in one
// for its own kind of widget. On a phone header too light for white ink it gives a nearly solid
// surface plate, on which the primary-coloured icon reads.
QString authToolbarFrame(const QWidget* widget, bool desktop)
{
    const ui::Theme& theme = ui::Theme::of(widget);
    if (desktop || needsLightForeground(AuthPageBackground::headerColor(widget))) {
        return AuthToolbarStyle::decoration(theme, desktop).styleSheet;
    }
    // The colour is written with its alpha first, as #AARRGGBB, a form Qt's style sheets accept;
    // the plain name would lose the 0.92.
    return QStringLiteral("background: %1; border: none; border-radius: 12px;")
        .arg(ui::color_ext::withAlphaF(theme.surface(), 0.92).name(QColor::HexArgb));
}

QAbstractButton* makeAuthLinkButton(const QString& icon, const QString& text, QWidget* parent)
{
    // The style draws a text button's label in the primary colour; its icon is tinted to match.
    auto* button = icon.isEmpty() ? new ui::Button(ui::ButtonKind::text, text, parent)
                                  : new ui::Button(ui::ButtonKind::text, QIcon(), text, parent);
    button->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty()) {
        button->setIconSize(QSize(18, 18));
        // The icon is a tinted picture and does not follow the theme, so it is made again on each
        // change. With the button as the connection's context, the connection ends when the button
        // is destroyed.
        const auto restyle = [button, icon] { button->setIcon(assets::icon(icon, ui::Theme::of(button).primary())); };
        restyle();
        QObject::connect(&ui::Theme::app(), &ui::Theme::changed, button, restyle);
    }
    return button;
}

// Makes the round-trip of colours itself: icon and frame are both set again on a theme change, as
// either may turn from light to dark with the header.
QWidget* makeAuthBackButton(bool desktop, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("authBackButton"));
    button->setFixedSize(40, 40);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(texts().backToLogin());
    const auto restyle = [button, desktop] {
        const ui::Theme& theme = ui::Theme::of(button);
        const QColor header = AuthPageBackground::headerColor(button);
        // The same test as in authToolbarFrame, so the ink matches the frame it stands on; the two
        // must be changed together.
        const bool light = desktop || needsLightForeground(header);
        const QColor ink = light ? QColor(Qt::white) : theme.primary();
        button->setIcon(assets::icon(QStringLiteral("arrow_back"), ink));
        button->setIconSize(QSize(22, 22));
        button->setStyleSheet(QStringLiteral("QToolButton { %1 }").arg(authToolbarFrame(button, desktop)));
    };
    restyle();
    QObject::connect(&ui::Theme::app(), &ui::Theme::changed, button, restyle);
    QObject::connect(button, &QToolButton::clicked, button, [button] {
        // The navigator is looked up at the click and not when the button is made, so it is the
        // one for the place the button has by then. Where there is none, the click does nothing.
        if (navigation::Navigator* navigator = navigation::Navigator::of(button)) {
            navigator->maybePop();
        }
    });
    return button;
}

} // namespace korvel::account
