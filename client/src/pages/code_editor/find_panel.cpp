/*
 * Builds the find panel's widgets and turns what the user does with them into the panel's own
 * signals. The constructor makes each widget once, and arrange() puts the same widgets into the
 * desktop or the mobile rows, so the typed query and the toggles outlive a change of layout.
 * Edits, toggles, arrows and Enter go out as signals without arguments, and the listener reads the
 * query from the widgets. The answer comes back through setResult(), which also decides whether
 * Enter and the arrows may move. The height follows _active and _mobile through panelHeight().
 */
#include "pages/code_editor/find_panel.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "ui/button.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel::code_editor {

namespace {

constexpr int kHorizontalPadding = 16;
// With the row of 32 this gives the desktop height: 12 + 32 + 12 = 56, to which kDesktopHeight
// adds the margin of 8 below, 64 in all.
constexpr int kVerticalPadding = 12;
constexpr int kLineGap = 4;
constexpr int kButtonGap = 2;
constexpr int kLabelGap = 12;
constexpr int kToggleSize = 28;
// The row's height inside the padding on the desktop, and the input's on a phone.
constexpr int kRowHeight = 32;
constexpr int kMobileInputHeight = 40;

QToolButton* arrowButton(const QString& name)
{
    // Made without a parent; the constructor has to hand the button to the panel, since a row
    // layout that drops its items does not own the widgets.
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(32, 32);
    return button;
}

QToolButton* optionToggle(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setCheckable(true);
    button->setFixedSize(kToggleSize, kToggleSize);
    button->setAutoRaise(true);
    // Reached with Tab but not focused by a click, so switching an option with the mouse leaves
    // the caret in the input.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Takes every item out of layout without deleting the widgets.
void empty(QBoxLayout* layout)
{
    // takeAt() gives null once the layout is empty, which ends the loop. Deleting a widget's item
    // leaves the widget itself alive, while spacers and stretches are gone for good, so arrange()
    // adds them anew.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item;
    }
}

} // namespace

FindPanel::FindPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("findPanel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    _input = new QLineEdit(this);
    _input->setObjectName(QStringLiteral("findInput"));
    _input->setMaxLength(kMaxLength);
    _input->setMaximumWidth(kInputMaxWidth);
    _input->setFixedHeight(kRowHeight);
    _input->setPlaceholderText(l10n::currentAppLocalizations().search());
    // The two toggles sit inside the field's right end.
    auto* inside = new QHBoxLayout(_input);
    inside->setContentsMargins(0, 0, 6, 0);
    inside->setSpacing(2);
    inside->addStretch(1);
    _caseToggle = optionToggle(QStringLiteral("Aa"), QStringLiteral("caseSensitive"), _input);
    _regexToggle = optionToggle(QStringLiteral(".*"), QStringLiteral("regex"), _input);
    inside->addWidget(_caseToggle, 0, Qt::AlignVCenter);
    inside->addWidget(_regexToggle, 0, Qt::AlignVCenter);
    // Keeps the typed text from running under the toggles: they take 2 * 28 plus the spacing of 2
    // and the right inset of 6, 64 in all, and the margin reserves 66.
    _input->setTextMargins(0, 0, 2 * kToggleSize + 10, 0);

    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("findLabel"));
    _previous = arrowButton(QStringLiteral("previous"));
    _next = arrowButton(QStringLiteral("next"));
    _close = new ui::IconButton(ui::IconButtonKind::tonal, {});
    _close->setObjectName(QStringLiteral("closeFind"));
    _close->setIconSize(QSize(16, 16));
    _previous->setParent(this);
    _next->setParent(this);
    _close->setParent(this);

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding,
                                kVerticalPadding + kMarginBelow);
    _column->setSpacing(kLineGap);
    _first = new QHBoxLayout;
    _first->setSpacing(0);
    _second = new QHBoxLayout;
    _second->setSpacing(0);
    _column->addLayout(_first);
    _column->addLayout(_second);

    // The signal's text is dropped here, as is the toggles' state below; a listener has to read
    // the input and both toggles when queryChanged arrives.
    connect(_input, &QLineEdit::textChanged, this, &FindPanel::queryChanged);
    connect(_input, &QLineEdit::returnPressed, this, [this] {
        // Enter moves on only while there is a result; the focus stays in the field.
        if (_hasResult) {
            emit nextRequested();
        }
        _input->setFocus();
    });
    connect(_caseToggle, &QToolButton::toggled, this, &FindPanel::queryChanged);
    connect(_regexToggle, &QToolButton::toggled, this, &FindPanel::queryChanged);
    connect(_previous, &QToolButton::clicked, this, &FindPanel::previousRequested);
    connect(_next, &QToolButton::clicked, this, &FindPanel::nextRequested);
    connect(_close, &QToolButton::clicked, this, &FindPanel::closeRequested);
    connect(&ui::Theme::app(), &ui::Theme::changed, this, &FindPanel::restyle);

    restyle();
    arrange();
    // Needs the label and both arrows to exist. Until a search reports back, the arrows are off
    // and Enter does nothing but keep the focus.
    setResult(l10n::currentAppLocalizations().none(), false);
    // Hidden explicitly to match _active, which starts false; otherwise the panel would appear
    // together with its parent.
    QWidget::setVisible(false);
}

// _active has to change first, because panelHeight() reads it: 0 when closing, 64 or 120 when
// opening.
void FindPanel::setActive(bool active)
{
    _active = active;
    setFixedHeight(panelHeight());
    setVisible(active);
    updateGeometry();
}

// A repeated call with the same mode returns before the rows are torn down, so it may come with
// every resize. While the panel is inactive the new height is still 0, and the mode takes effect
// at the next setActive(true).
void FindPanel::setMobile(bool mobile)
{
    if (_mobile == mobile) {
        return;
    }
    _mobile = mobile;
    arrange();
    setFixedHeight(panelHeight());
    updateGeometry();
}

int FindPanel::panelHeight() const
{
    if (!_active) {
        return 0;
    }
    return _mobile ? kMobileHeight : kDesktopHeight;
}

void FindPanel::setResult(const QString& label, bool hasResult)
{
    // Kept beside the arrows' enabled state because Enter in the input does not pass through a
    // button and has to be held back separately.
    _hasResult = hasResult;
    _label->setText(label);
    _previous->setEnabled(hasResult);
    _next->setEnabled(hasResult);
}

// Both hints keep the width of the base class and replace the height, so a layout sees the same
// height that setFixedHeight() sets.
QSize FindPanel::sizeHint() const { return QSize(QWidget::sizeHint().width(), panelHeight()); }

QSize FindPanel::minimumSizeHint() const { return QSize(QWidget::minimumSizeHint().width(), panelHeight()); }

void FindPanel::arrange()
{
    // Both rows are emptied whatever the mode was, so that no widget is left in two places when
    // the mode turns.
    empty(_first);
    empty(_second);
    auto addButtons = [this](QHBoxLayout* row) {
        row->addWidget(_previous);
        row->addSpacing(kButtonGap);
        row->addWidget(_next);
        row->addSpacing(kButtonGap);
        row->addWidget(_close);
    };
    if (_mobile) {
        _first->addWidget(_label, 0, Qt::AlignVCenter);
        _first->addStretch(1);
        addButtons(_first);
        // On a phone the input takes the whole second line.
        _input->setMaximumWidth(QWIDGETSIZE_MAX);
        _input->setFixedHeight(kMobileInputHeight);
        _second->addWidget(_input, 1);
    } else {
        // Takes back the width and height that the mobile branch sets on the same input; without
        // this the field would stay tall and unlimited after a return to the desktop.
        _input->setMaximumWidth(kInputMaxWidth);
        _input->setFixedHeight(kRowHeight);
        _first->addWidget(_input, 1);
        _first->addSpacing(kLabelGap);
        _first->addWidget(_label, 0, Qt::AlignVCenter);
        _first->addStretch(1);
        addButtons(_first);
    }
    // Drops the sizes the column has cached for the former rows, so the next pass measures the new
    // ones.
    _column->invalidate();
}

// Runs once from the constructor and again on each theme change. The icons are made in a theme
// colour and the style sheet holds colour names as text, so both have to be built again.
void FindPanel::restyle()
{
    const ui::Theme& theme = ui::Theme::app();
    _previous->setIcon(assets::icon(QStringLiteral("arrow_upward"), theme.onSurfaceVariant()));
    _next->setIcon(assets::icon(QStringLiteral("arrow_downward"), theme.onSurfaceVariant()));
    _close->setIcon(assets::icon(QStringLiteral("close"), theme.onSecondaryContainer()));
    _label->setFont(theme.font(ui::TextRole::labelLarge));
    QPalette labelPalette = _label->palette();
    labelPalette.setColor(QPalette::WindowText, theme.onSurfaceVariant());
    _label->setPalette(labelPalette);
    // A toggle is filled tonal while its option is on.
    const QString toggleStyle =
        QStringLiteral("QToolButton { border: none; border-radius: 6px; background: transparent; color: %1; }"
                       "QToolButton:checked { background: %2; color: %3; }"
                       "QToolButton:hover:!checked { background: %4; }")
            .arg(theme.onSurfaceVariant().name(), theme.secondaryContainer().name(),
                 theme.onSecondaryContainer().name(), theme.surfaceContainerHighest().name());
    _caseToggle->setStyleSheet(toggleStyle);
    _regexToggle->setStyleSheet(toggleStyle);
    update();
}

bool FindPanel::event(QEvent* event)
{
    // The placeholder is the text this class takes from the translations itself after
    // construction; the match label is replaced through setResult().
    if (event->type() == QEvent::LanguageChange) {
        _input->setPlaceholderText(l10n::currentAppLocalizations().search());
    }
    return QWidget::event(event);
}

void FindPanel::paintEvent(QPaintEvent*)
{
    // The surface colour stops above the margin below.
    QPainter painter(this);
    // The lowest 8 pixels stay unpainted, so the parent's ground shows there as a gap between the
    // panel and what follows.
    painter.fillRect(QRect(0, 0, width(), height() - kMarginBelow), ui::Theme::app().surface());
}

} // namespace korvel::code_editor
