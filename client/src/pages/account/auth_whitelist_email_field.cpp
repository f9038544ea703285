/*
 * Lets the user type only the name part of an e-mail address and pick the domain from a menu at
 * the end of the field. The field owns the list of suffixes and passes it, the selection and a
 * measured width to the selector, which draws them and opens the menu. A pick travels back as
 * suffixChosen; the field checks it, updates the selector and then emits suffixChanged. With no
 * suffixes the selector is hidden and the field accepts a whole address.
 */
#include "pages/account/auth_whitelist_email_field.h"

#include "assets/assets.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

namespace korvel::account {
namespace {

constexpr int kArrowSize = 20;
constexpr int kSelectorHeight = 36;

// Used both to measure the slot and to paint the suffix; with different fonts the measured width
// would no longer fit the text.
QFont suffixFont(const QWidget* widget)
{
    QFont font = ui::Theme::of(widget).font(ui::TextRole::bodyLarge);
    font.setPixelSize(AuthWhitelistEmailField::kSuffixTextSize);
    return font;
}

} // namespace

// ---- EmailSuffixSelector ------------------------------------------------------------------------------------------

EmailSuffixSelector::EmailSuffixSelector(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emailSuffixSelector"));
    setCursor(Qt::PointingHandCursor);
    // Reachable by Tab and activated with Enter or Space, like a remote control's OK.
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint on enter and leave, which the hover tint in paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    connect(&ui::Theme::app(), &ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

void EmailSuffixSelector::setSuffixes(const QStringList& suffixes, const QString& selected, int slotWidth)
{
    _suffixes = suffixes;
    _selected = selected;
    _slotWidth = slotWidth;
    // The panel's text: a tooltip would read it as rich text.
    setToolTip(Qt::mightBeRichText(selected) ? Qt::convertFromPlainText(selected) : selected);
    // sizeHint returns the slot width, so the layout has to be told that it may have changed.
    updateGeometry();
    update();
}

QSize EmailSuffixSelector::sizeHint() const { return {_slotWidth, kSelectorHeight}; }

// The menu object is kept after closing and reused, so only a visible one counts as open.
QMenu* EmailSuffixSelector::openMenu() const { return _menu && _menu->isVisible() ? _menu : nullptr; }

void EmailSuffixSelector::toggleMenu()
{
    if (openMenu()) {
        _menu->close();
        return;
    }
    if (_suffixes.isEmpty()) {
        return;
    }
    if (!_menu) {
        _menu = new QMenu(this);
        _menu->setObjectName(QStringLiteral("emailSuffixMenu"));
        // Stops Qt from passing the press that closes the popup on to the widget beneath; a press
        // on the selector would otherwise close the menu and open it again.
        _menu->setAttribute(Qt::WA_NoMouseReplay);
    }
    // Refilled on each opening, so the suffixes, the tick and its colour are current.
    _menu->clear();
    const ui::Theme& theme = ui::Theme::of(this);
    for (const QString& suffix : _suffixes) {
        const bool current = suffix == _selected;
        QAction* action =
            _menu->addAction(current ? assets::icon(QStringLiteral("check"), theme.primary()) : QIcon(), suffix);
        if (current) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
        // The selector doesn't change its own selection here; it waits for the field to call
        // setSuffixes. Picking the current suffix emits nothing.
        connect(action, &QAction::triggered, this, [this, suffix] {
            if (suffix != _selected) {
                emit suffixChosen(suffix);
            }
        });
    }
    _menu->setMinimumWidth(std::max(width(), 160));
    // Lines up the right edges when the menu keeps its minimum width: a selector 120 wide gets a
    // menu 160 wide placed at x = -40, and one 200 wide gets x = 0. The menu opens 4 px below.
    _menu->popup(mapToGlobal(QPoint(width() - std::max(width(), 160), height() + 4)));
}

void EmailSuffixSelector::mousePressEvent(QMouseEvent* event)
{
    // On the press: a press that closes the open menu is not replayed here (see toggleMenu), so it cannot
    // reopen it.
    if (event->button() == Qt::LeftButton) {
        toggleMenu();
        return;
    }
    QWidget::mousePressEvent(event);
}

void EmailSuffixSelector::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        toggleMenu();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void EmailSuffixSelector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    if (underMouse() || hasFocus()) {
        QColor hover = theme.primary();
        // Focus wins over hover when both apply, with the stronger tint.
        hover.setAlphaF(hasFocus() ? 0.12F : 0.08F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(rect(), 8, 8);
    }
    const QFont font = suffixFont(this);
    painter.setFont(font);
    painter.setPen(theme.onSurface());
    // The text ends where the arrow begins: at width 150 it covers 122 px from x = 6, and the
    // arrow is drawn at 128. The lower bound keeps a very narrow selector from getting a negative
    // width.
    const QRect textRect(6, 0, std::max(0, width() - kArrowSize - 8), height());
    // Cut at the start so the end of the domain stays readable.
    painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(_selected, Qt::ElideLeft, textRect.width()));
    painter.drawPixmap(width() - kArrowSize - 2, (height() - kArrowSize) / 2,
                       assets::iconPixmap(QStringLiteral("arrow_drop_down"), theme.onSurfaceVariant(), kArrowSize,
                                          devicePixelRatioF()));
}

// ---- AuthWhitelistEmailField --------------------------------------------------------------------------------------

AuthWhitelistEmailField::AuthWhitelistEmailField(const QString& label, const QString& hint, QWidget* parent)
    : AuthTextField(label, hint, false, parent), _selector(new EmailSuffixSelector(this))
{
    _selector->hide();
    field()->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(_selector, &EmailSuffixSelector::suffixChosen, this, &AuthWhitelistEmailField::selectSuffix);
    // Only the name part is typed: an edit that brings an "@" (a pasted address) keeps what precedes it.
    connect(field()->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const qsizetype at = text.indexOf(QLatin1Char('@'));
        if (_suffixes.isEmpty() || at < 0) {
            return;
        }
        QLineEdit* edit = field()->lineEdit();
        edit->setText(text.left(at));
        edit->setCursorPosition(static_cast<int>(at));
    });
}

int AuthWhitelistEmailField::measureSlotWidth(const QStringList& suffixes, const QFont& font)
{
    if (suffixes.isEmpty()) {
        return kEmptySlotWidth;
    }
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& suffix : suffixes) {
        widest = std::max(widest, metrics.horizontalAdvance(suffix));
    }
    return widest + kSlotPadding;
}

// Blank entries are dropped and the others kept untrimmed. The initial suffix is used only on an
// exact match, else the first one: "@a.org", " ", "@b.org" with initial "@c.org" selects "@a.org".
// suffixChanged is emitted on every call, even when the selection is unchanged or empty.
void AuthWhitelistEmailField::setSuffixes(const QStringList& suffixes, const std::optional<QString>& initial)
{
    _suffixes.clear();
    for (const QString& suffix : suffixes) {
        if (!suffix.trimmed().isEmpty()) {
            _suffixes << suffix;
        }
    }
    const QString selected =
        initial && _suffixes.contains(*initial) ? *initial : (_suffixes.isEmpty() ? QString() : _suffixes.first());
    _selector->setSuffixes(_suffixes, selected, measureSlotWidth(_suffixes, suffixFont(this)));
    field()->setTrailing(_suffixes.isEmpty() ? nullptr : _selector);
    _selector->setVisible(!_suffixes.isEmpty());
    emit suffixChanged(selected);
}

void AuthWhitelistEmailField::selectSuffix(const QString& suffix)
{
    if (!_suffixes.contains(suffix) || suffix == _selector->selected()) {
        return;
    }
    // The list is the same, so the slot width measured earlier still holds.
    _selector->setSuffixes(_suffixes, suffix, _selector->slotWidth());
    emit suffixChanged(suffix);
}

QString AuthWhitelistEmailField::resolvedEmail() const
{
    const QString name = text().trimmed();
    if (name.isEmpty()) {
        return {};
    }
    return _suffixes.isEmpty() ? name : name + selectedSuffix();
}

} // namespace korvel::account
