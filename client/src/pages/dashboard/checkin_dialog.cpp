/*
 * Builds the daily check-in popup and keeps it in step with a controller that holds the state. The
 * constructor creates the widgets once; after that refresh() reads the controller's flags and
 * result text again on each changed signal and shows, hides or recolours what is already there. A
 * click on the filled button starts the request, and its outcome returns through that signal.
 * Closing runs from closeRequested to the callback the popup route hands to the builder. The route
 * also gets a size rule, which fits the description to the coming width before it measures the
 * height.
 */
#include "pages/dashboard/checkin_dialog.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/checkin_controller.h"
#include "pages/dashboard/notice_popup_route.h"
#include "pages/screen/readable_colour.h"
#include "ui/button.h"
#include "ui/color_ext.h"
#include "ui/control_colors.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace korvel::dashboard {

namespace {

constexpr int kBadgeSize = 56;
constexpr int kBadgeIcon = 30;
// Used for the side margins of header and body and again in resizeEvent() and sizeIn(), which
// subtract it twice to get the description's width. A different margin in the body alone would
// make that measurement wrong.
constexpr int kPadding = 20;
constexpr int kResultIcon = 20;

using l10n::texts;

// QLabel draws its text in the WindowText role, so changing that one role in a copy of the palette
// leaves the label's other colours as they were.
void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The header's colour and its text's: the primary colour in light; in dark the primary block, as the light primary
// would make a bright patch on a dark dialog.
screen::ToneBlock headerBlock(const ui::Theme& theme)
{
    return theme.isDark() ? screen::primaryBlock(theme) : screen::ToneBlock{theme.primary(), theme.onPrimary()};
}

// The header on its diagonal primary gradient, clipped to the dialog's upper corners.
class CheckinHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ui::Theme& theme = ui::Theme::of(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        const QColor fill = headerBlock(theme).fill;
        gradient.setColorAt(0, fill);
        // The far end is partly transparent, so the card that the dialog paints beneath shows
        // through towards the lower right.
        gradient.setColorAt(1, ui::color_ext::scaleAlpha(fill, 0.75));
        QPainterPath shape;
        // The same radius as the card in CheckinDialog::paintEvent(); with a smaller one the
        // header's corners would stick out past the card's.
        const double r = CheckinDialog::kRadius;
        const QRectF box(rect());
        shape.moveTo(box.left(), box.bottom());
        shape.lineTo(box.left(), box.top() + r);
        // Qt counts angles anticlockwise from three o'clock, so this arc starts at the left (180)
        // and sweeps clockwise to the top (90). The second one runs from the top to the right. The
        // lower corners stay square, where the header meets the body.
        shape.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
        shape.lineTo(box.right() - r, box.top());
        shape.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        shape.lineTo(box.right(), box.bottom());
        shape.closeSubpath();
        p.fillPath(shape, gradient);
    }
};

// The result's box: its Window colour in a rounded rectangle, as the dialog's other surfaces are rounded.
class ResultBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Read at paint time, so refresh() recolours the box by giving it a new palette.
        p.setBrush(palette().color(QPalette::Window));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

CheckinDialog::CheckinDialog(CheckinController* controller, QWidget* parent) : QWidget(parent), _controller(controller)
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _header = new CheckinHeader(this);
    auto* headerLayout = new QVBoxLayout(_header);
    headerLayout->setContentsMargins(kPadding, 24, kPadding, 20);
    headerLayout->setSpacing(8);
    _badge = new QLabel(_header);
    _badge->setFixedSize(kBadgeSize, kBadgeSize);
    _badge->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(_badge, 0, Qt::AlignHCenter);
    auto* title = new QLabel(texts().checkinTitle(), _header);
    QFont titleFont = theme.font(ui::TextRole::titleLarge);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    setTextColor(title, headerBlock(theme).ink);
    headerLayout->addWidget(title);
    auto* subtitle = new QLabel(texts().checkinSubtitle(), _header);
    subtitle->setFont(theme.font(ui::TextRole::bodyMedium));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    // Full strength: faded, the small text fell below reading where the gradient is lightest.
    setTextColor(subtitle, headerBlock(theme).ink);
    headerLayout->addWidget(subtitle);
    layout->addWidget(_header);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(kPadding, 20, kPadding, kPadding);
    bodyLayout->setSpacing(20);
    _description = new QLabel(texts().checkinDesc(), body);
    _description->setFont(theme.font(ui::TextRole::bodyMedium));
    _description->setAlignment(Qt::AlignCenter);
    _description->setWordWrap(true);
    setTextColor(_description, theme.onSurfaceVariant());
    bodyLayout->addWidget(_description);

    _resultBox = new ResultBox(body);
    auto* resultLayout = new QHBoxLayout(_resultBox);
    // Tight sides so that a one-line answer keeps to one line in the narrow dialog.
    resultLayout->setContentsMargins(10, 12, 12, 12);
    resultLayout->setSpacing(8);
    _resultIcon = new QLabel(_resultBox);
    _resultIcon->setFixedSize(kResultIcon, kResultIcon);
    resultLayout->addWidget(_resultIcon, 0, Qt::AlignTop);
    _resultText = new QLabel(_resultBox);
    _resultText->setWordWrap(true);
    // By default a label guesses whether its text is rich text; the controller's text is to appear
    // literally, with any angle brackets in it.
    _resultText->setTextFormat(Qt::PlainText);
    _resultText->setFont(theme.font(ui::TextRole::bodyMedium));
    resultLayout->addWidget(_resultText, 1);
    bodyLayout->addWidget(_resultBox);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Created without a label: refresh() picks the wording, as it depends on whether the check-in
    // is settled.
    _closeButton = new ui::Button(ui::ButtonKind::outlined, QString(), body);
    _closeButton->setMinimumHeight(40);
    connect(_closeButton, &QPushButton::clicked, this, [this] {
        if (_controller->canClose()) {
            emit closeRequested();
        }
    });
    buttons->addWidget(_closeButton, 1);
    // The button and the spinner share this slot, laid over each other at the same place.
    // refresh() switches between them, and hides the whole slot once nothing is left to offer.
    auto* actionSlot = new QWidget(body);
    auto* stack = new QStackedLayout(actionSlot);
    stack->setStackingMode(QStackedLayout::StackAll);
    _checkinButton = new ui::Button(ui::ButtonKind::filled, texts().checkinButton(), actionSlot);
    _checkinButton->setMinimumHeight(40);
    _checkinButton->setDefault(true);
    connect(_checkinButton, &QPushButton::clicked, this, [this] { detached(_controller->doCheckIn(), this); });
    stack->addWidget(_checkinButton);
    _spinner = new ui::CircularProgress(actionSlot);
    _spinner->setFixedSize(20, 20);
    // The stack stretches its widgets over the slot; the host takes that stretch and centres the
    // fixed-size spinner inside it.
    auto* spinnerHost = new QWidget(actionSlot);
    spinnerHost->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* spinnerLayout = new QHBoxLayout(spinnerHost);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    stack->addWidget(spinnerHost);
    buttons->addWidget(actionSlot, 1);
    bodyLayout->addLayout(buttons);
    layout->addWidget(body);

    connect(controller, &CheckinController::changed, this, &CheckinDialog::refresh);
    // The controller may already be busy or settled when the dialog opens, and no signal would
    // announce that. This call also gives the badge its icon and the close button its first text.
    refresh();
}

// Derives the whole view from the controller and keeps no state of its own, so it can run any
// number of times and in any order of changes.
void CheckinDialog::refresh()
{
    const ui::Theme& theme = ui::Theme::of(this);
    const bool done = _controller->done();
    const bool busy = _controller->busy();
    _badge->setPixmap(assets::iconPixmap(done ? QStringLiteral("check") : QStringLiteral("card_giftcard"),
                                         headerBlock(theme).ink, kBadgeIcon, devicePixelRatioF()));
    const std::optional<QString>& result = _controller->resultText();
    _description->setVisible(!result);
    _resultBox->setVisible(result.has_value());
    if (result) {
        // A check-in already made today is no fault of the user's: it stands on a neutral tint, not in error red.
        const bool refused = _controller->refused();
        // A result that is neither done nor refused is a failure: it gets the error colours, and
        // the check-in button stays on offer below it.
        const screen::ToneBlock block = done ? screen::primaryBlock(theme)
                                        : refused
                                            ? screen::ToneBlock{theme.surfaceContainerHighest(), theme.onSurface()}
                                            : screen::errorBlock(theme);
        const QColor background = block.fill;
        const QColor foreground = block.ink;
        QPalette palette = _resultBox->palette();
        palette.setColor(QPalette::Window, background);
        _resultBox->setPalette(palette);
        setTextColor(_resultText, foreground);
        // An amount stays with its unit when the line wraps ("768 MB").
        static const QRegularExpression amount(QStringLiteral("(\\d) ([KMGTP]?B)\\b"));
        // The replacement works in place, hence the copy of the controller's text. In "1.5 GB" the
        // groups are "5" and "GB", and a no-break space joins them; "5 Bytes" stays as it is,
        // since no word ends after its B.
        _resultText->setText(QString(*result).replace(amount, QStringLiteral("\\1\u00A0\\2")));
        _resultIcon->setPixmap(assets::iconPixmap(done ? QStringLiteral("check_circle") : QStringLiteral("info"),
                                                  refused ? theme.primary() : foreground, kResultIcon,
                                                  devicePixelRatioF()));
    }
    const bool settled = _controller->settled();
    _closeButton->setText(settled ? texts().checkinClose() : texts().checkinLater());
    _closeButton->setEnabled(!busy);
    // Hides the slot, not just the button, so the row gives its full width to the close button.
    _checkinButton->parentWidget()->setVisible(!settled);
    _checkinButton->setEnabled(!busy);
    // The spinner takes the button's place while the request runs.
    _checkinButton->setVisible(!busy);
    _spinner->parentWidget()->setVisible(busy);
    updateGeometry();
}

// Const because it alters the label and no member of the dialog, which lets sizeIn() call it while
// measuring.
void CheckinDialog::fitDescription(int width) const
{
    const QString text = texts().checkinDesc();
    const QStringList lines = text.split(u'\n');
    const QFontMetrics m(_description->font());
    const bool fits = std::all_of(lines.begin(), lines.end(),
                                  [&](const QString& line) { return m.horizontalAdvance(line) <= width; });
    const QString shown = fits ? text : lines.join(u' ');
    // Setting a text makes the layout measure again, so an unchanged one is left alone; this also
    // runs from within a resize.
    if (_description->text() != shown) {
        _description->setText(shown);
    }
}

void CheckinDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width finally given may differ from the one sizeIn() worked out, so the line break is
    // decided again here.
    fitDescription(width() - 2 * kPadding);
}

QSize CheckinDialog::sizeIn(QSize window) const
{
    // A window 410 wide gives 336 (336.2 cut to a whole number), and one 500 wide gives 360, as
    // 410 is over the limit.
    const int width = std::min(static_cast<int>(window.width() * kWidthFactor), kMaxWidth);
    // Must come before the height is measured: keeping or joining the lines changes how many rows
    // the description takes.
    fitDescription(width - 2 * kPadding);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    return {std::max(0, width), std::max(height, minimumSizeHint().height())};
}

void CheckinDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(card, theme.surfaceContainerHigh());
}

namespace {

PopupCardRoute::Builder checkinBuilder(CheckinController* controller)
{
    return [controller](QWidget* parent, std::function<void()> close) -> QWidget* {
        auto* dialog = new CheckinDialog(controller, parent);
        // With the dialog as context the connection, and the callback stored in it, goes away when
        // the dialog is destroyed.
        QObject::connect(dialog, &CheckinDialog::closeRequested, dialog, std::move(close));
        return dialog;
    };
}

} // namespace

QCoro::Task<> showCheckinDialog(QWidget* context, CheckinController* controller)
{
    PopupCardRoute::Builder builder = checkinBuilder(controller);
    PopupCardRoute::SizeRule size = [](QSize area, QWidget* card) {
        // The cast holds because the builder passed along with this rule creates a CheckinDialog
        // and nothing else; change the two together.
        return static_cast<CheckinDialog*>(card)->sizeIn(area);
    };
    co_await showPopupCard(context, std::move(builder), std::move(size), false);
}

} // namespace korvel::dashboard
