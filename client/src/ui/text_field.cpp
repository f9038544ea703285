#include "ui/text_field.h"

#include "ui/animation.h"
#include "ui/control_colors.h"
#include "ui/motion.h"
#include "ui/paint.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>
#include <limits>

namespace korvel::ui {
namespace {

constexpr int kBoxHeight = 56;
constexpr int kSide = 16;         // text to the box's edge
constexpr int kSupportingGap = 4; // box to the line below
constexpr int kLabelNotch = 4;    // space around the floating label in the outline
constexpr int kLabelMs = 150;
constexpr int kSuffixGap = 4; // input to its suffix
// Room above the outline for the upper half of the floating label, which sits on the outline.
constexpr int kLabelRoom = 8;
constexpr int kUnlimited = std::numeric_limits<int>::max();

} // namespace

TextField::TextField(const QString& label, QWidget* parent)
    : QWidget(parent), _edit(new QLineEdit(this)), _float(new AnimationController(kLabelMs, this)), _label(label)
{
    _edit->setProperty("korvelBare", true); // the field draws the outline, not the line edit
    _edit->setFrame(false);
    // Without a limit of its own the field takes a long paste whole: QLineEdit would cut it at 32767 unseen.
    _edit->setMaxLength(kUnlimited);
    _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = _edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    _edit->setPalette(palette);
    _edit->installEventFilter(this);
    _edit->setFont(Theme::of(this).font(TextRole::bodyLarge));
    setFocusProxy(_edit);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        followLabel();
        update();
        emit textChanged(text);
    });
    connect(_edit, &QLineEdit::editingFinished, this, &TextField::editingFinished);
    connect(_float, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    _float->setValue(isLabelFloating() ? 1 : 0);
}

QString TextField::text() const { return _edit->text(); }
void TextField::setText(const QString& text) { _edit->setText(text); }

void TextField::setLabel(const QString& label)
{
    _label = label;
    update();
}

void TextField::setHelperText(const QString& text)
{
    const bool lineBefore = hasSupportingLine();
    _helper = text;
    supportingChanged(lineBefore);
}

void TextField::setErrorText(const QString& text)
{
    const bool lineBefore = hasSupportingLine();
    _error = text;
    supportingChanged(lineBefore);
}

void TextField::setMaxLength(int length)
{
    const bool lineBefore = hasSupportingLine();
    _maxLength = std::max(0, length);
    _edit->setMaxLength(_maxLength > 0 ? _maxLength : kUnlimited);
    supportingChanged(lineBefore);
}

void TextField::supportingChanged(bool lineBefore)
{
    // A text of another length may wrap onto another number of lines.
    if (lineBefore != hasSupportingLine() || hasSupportingLine()) {
        updateGeometry();
    }
    update();
}

QString TextField::supportingText() const { return hasError() ? _error : _helper; }

QString TextField::counterText() const
{
    if (_maxLength <= 0) {
        return {};
    }
    return QStringLiteral("%1/%2").arg(_edit->text().size()).arg(_maxLength);
}

bool TextField::isLabelFloating() const { return _edit->hasFocus() || !_edit->text().isEmpty(); }

double TextField::labelPosition() const { return curves::standard().valueForProgress(_float->value()); }

bool TextField::hasSupportingLine() const { return !supportingText().isEmpty() || _maxLength > 0; }

int TextField::supportingWidth(int fieldWidth) const
{
    const QString counter = counterText();
    const QFontMetrics metrics(Theme::of(this).font(TextRole::bodySmall));
    const int counterWidth = counter.isEmpty() ? 0 : metrics.horizontalAdvance(counter) + kSide;
    return std::max(1, fieldWidth - 2 * kSide - counterWidth);
}

int TextField::supportingHeight(int fieldWidth) const
{
    const int line = static_cast<int>(std::ceil(Theme::of(this).lineHeight(TextRole::bodySmall)));
    const QString text = supportingText();
    if (text.isEmpty()) {
        return line;
    }
    const QFontMetrics metrics(Theme::of(this).font(TextRole::bodySmall));
    const QRect wrapped =
        metrics.boundingRect(QRect(0, 0, supportingWidth(fieldWidth), 100000), Qt::TextWordWrap, text);
    return std::max(line, wrapped.height());
}

int TextField::heightForWidth(int width) const
{
    const int line = hasSupportingLine() ? kSupportingGap + supportingHeight(width) : 0;
    return kLabelRoom + kBoxHeight + line;
}

// Before the first layout the field has no width of its own: the hint then wraps at the hinted width.
QSize TextField::sizeHint() const
{
    constexpr int kHintWidth = 280;
    return {kHintWidth, heightForWidth(width() > 2 * kSide ? width() : kHintWidth)};
}

QSize TextField::minimumSizeHint() const { return {120, sizeHint().height()}; }

void TextField::followLabel()
{
    // By direction, not by value: a label that has only just started up (still at 0) must still come down.
    const AnimationStatus status = _float->status();
    if (isLabelFloating()) {
        if (status != AnimationStatus::forward && _float->value() < 1) {
            _float->forward();
        }
    } else if (status != AnimationStatus::reverse && (_float->value() > 0 || status == AnimationStatus::forward)) {
        _float->reverse();
    }
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        followLabel();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TextField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        _edit->setFont(Theme::of(this).font(TextRole::bodyLarge));
        layoutEdit();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void TextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutEdit();
    // Another width may wrap the supporting text onto another number of lines.
    if (hasSupportingLine() && heightForWidth(event->size().width()) != heightForWidth(event->oldSize().width())) {
        updateGeometry();
    }
}

void TextField::setSuffixText(const QString& text)
{
    if (_suffix != text) {
        _suffix = text;
        layoutEdit();
        update();
    }
}

int TextField::suffixWidth() const
{
    return _suffix.isEmpty() ? 0 : QFontMetrics(_edit->font()).horizontalAdvance(_suffix) + kSuffixGap;
}

void TextField::layoutEdit()
{
    const int height = _edit->sizeHint().height();
    _edit->setGeometry(kSide, kLabelRoom + (kBoxHeight - height) / 2, std::max(0, width() - 2 * kSide - suffixWidth()),
                       height);
}

void TextField::paintEvent(QPaintEvent*)
{
    const Theme& t = Theme::of(this);
    ControlState state;
    state.enabled = isEnabled();
    state.hovered = underMouse();
    state.focused = _edit->hasFocus();
    const TextFieldColors c = textFieldColors(t, state, hasError());

    // The hint shows only once the label has left the box, or the two are drawn over each other.
    const QColor hint = _label.isEmpty() || isLabelFloating() ? t.onSurfaceVariant() : QColor(Qt::transparent);
    // The typed text in the input colour, also where the surroundings mute their own text (a dialog's body).
    if (_edit->palette().color(QPalette::PlaceholderText) != hint
        || _edit->palette().color(QPalette::Text) != c.input) {
        QPalette palette = _edit->palette();
        palette.setColor(QPalette::PlaceholderText, hint);
        palette.setColor(QPalette::Text, c.input);
        _edit->setPalette(palette);
    }

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, kLabelRoom, width(), kBoxHeight);
    const double pos = labelPosition();

    // The label moves from the middle of the box onto the outline and shrinks from body large to body small.
    QFont labelFont = t.font(TextRole::bodyLarge);
    const QFont smallFont = t.font(TextRole::bodySmall);
    const double size = labelFont.pixelSize() + (smallFont.pixelSize() - labelFont.pixelSize()) * pos;
    labelFont.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    const QFontMetricsF labelMetrics(labelFont);
    const double labelWidth = labelMetrics.horizontalAdvance(_label);
    const double centreY = box.top() + (box.height() / 2) * (1 - pos);

    const double gap = _label.isEmpty() ? 0 : (labelWidth + 2 * kLabelNotch) * std::max(0.0, pos);
    strokeOutlineWithGap(&p, box, 4, kSide - kLabelNotch, gap, c.outline, c.outlineWidth);

    if (!_label.isEmpty()) {
        p.setFont(labelFont);
        p.setPen(c.label);
        const QRectF labelRect(kSide, centreY - labelMetrics.height() / 2, width() - 2 * kSide, labelMetrics.height());
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                   elideToFit(QFontMetrics(labelFont), _label, static_cast<int>(labelRect.width())));
    }

    if (!_suffix.isEmpty()) {
        // On the input's own baseline, right after the room the input has.
        p.setFont(_edit->font());
        p.setPen(t.onSurfaceVariant());
        const QRect edit = _edit->geometry();
        const QRect room(edit.right() + 1 + kSuffixGap, edit.top(), suffixWidth() - kSuffixGap, edit.height());
        p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, _suffix);
    }

    if (hasSupportingLine()) {
        p.setFont(t.font(TextRole::bodySmall));
        p.setPen(c.supporting);
        const QRect line(kSide, kLabelRoom + kBoxHeight + kSupportingGap, width() - 2 * kSide,
                         height() - kLabelRoom - kBoxHeight - kSupportingGap);
        const QString counter = counterText();
        // The whole text wraps: an error cut short can lose the very range it asks for.
        p.drawText(QRect(line.topLeft(), QSize(supportingWidth(width()), line.height())),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, supportingText());
        if (!counter.isEmpty()) {
            p.drawText(line, Qt::AlignRight | Qt::AlignTop, counter);
        }
    }
}

} // namespace korvel::ui
