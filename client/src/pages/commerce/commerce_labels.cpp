/*
 * Makes the small widgets and colours the commerce screens share: plain-text labels, icon labels,
 * a width-limited column and the success colours. Some labels keep the colour they were created
 * with; followThemeColour and themedIconLabel instead apply a theme role at once and again at each
 * Theme::changed. The remaining helpers look up a session-expiry callback and a page's back
 * button.
 */
#include "pages/commerce/commerce_labels.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/status_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>

namespace korvel::commerce {
namespace {

// A one-line label that cuts its text with an ellipsis where the width runs out. text() keeps the
// full string, and the cut is worked out again from the current width on painting and on resizing.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override
    {
        // Three ellipses wide instead of the whole text, so that a layout can shrink the label far
        // enough for the cut to happen.
        return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // A tooltip is shown as rich text when it looks like some: the panel's text is turned into rich text first.
        const QString full = text();
        // The tooltip appears only while the text is cut; text that fits clears it.
        setToolTip(elided() == full ? QString() : Qt::mightBeRichText(full) ? Qt::convertFromPlainText(full) : full);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(contentsRect(), int(alignment() | Qt::TextSingleLine), elided());
    }

private:
    QString elided() const { return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()); }
};

} // namespace

QWidget* readableColumn(QWidget* content, int width)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The content takes the width first; past its maximum the two stretches share what is left.
    content->setMaximumWidth(width);
    row->addStretch(0);
    // In a holder 1000 wide, content limited to 600 ends up with 200 on either side.
    row->addWidget(content, 1);
    row->addStretch(0);
    return holder;
}

QLabel* textLabel(const QString& text, QWidget* parent, ui::TextRole role, const QColor& color, bool bold, bool wrap)
{
    auto* label = new QLabel(parent);
    // Set before the text, so that a string with markup in it is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = ui::Theme::of(parent).font(role);
    font.setBold(bold);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setWordWrap(wrap);
    return label;
}

QLabel* elidedLabel(const QString& text, QWidget* parent, ui::TextRole role, const QColor& color, bool bold)
{
    auto* label = new ElidingLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = ui::Theme::of(parent).font(role);
    font.setBold(bold);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

void keepLabelColours(QWidget* parent)
{
    for (QLabel* label : parent->findChildren<QLabel*>()) {
        // Labels with a style sheet of their own are skipped. That includes those fixed by an
        // earlier call, so calling this again after a theme change does not refresh their colour.
        if (label->styleSheet().isEmpty()) {
            // HexArgb keeps the alpha, so a translucent text colour survives the trip through the
            // sheet.
            label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; border: none; }")
                                     .arg(label->palette().color(QPalette::WindowText).name(QColor::HexArgb)));
        }
    }
}

QLabel* iconLabel(const QString& icon, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Without a parent there is no screen ratio to ask for, so the icon is rendered at 1.0.
    label->setPixmap(assets::iconPixmap(icon, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    return label;
}

void followThemeColour(QLabel* label, ui::ColorRole role)
{
    const auto apply = [label, role] {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, ui::Theme::of(label).color(role));
        label->setPalette(p);
    };
    apply();
    // The label is the connection's context, so the connection goes when the label is destroyed
    // and the captured pointer is not used after that.
    QObject::connect(&ui::Theme::app(), &ui::Theme::changed, label, apply);
}

QLabel* themedIconLabel(const QString& icon, ui::ColorRole role, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    // Captured by value, because the lambda stays connected after this function has returned.
    const auto paint = [label, icon, role, size] {
        label->setPixmap(assets::iconPixmap(icon, ui::Theme::of(label).color(role), size, label->devicePixelRatioF()));
    };
    paint();
    QObject::connect(&ui::Theme::app(), &ui::Theme::changed, label, paint);
    return label;
}

QColor successInk(const ui::Theme& theme)
{
    // Light green on the dark theme, deep green on the light one, so the text stands out from
    // either ground.
    return theme.isDark() ? QColor(0xA5, 0xD6, 0xA7) : QColor(0x2E, 0x7D, 0x32);
}

QColor successGround(const ui::Theme& theme)
{
    // On the dark theme a tint of the deep green over the card, not the light theme's pale ground.
    return theme.isDark() ? QColor(0x2E, 0x7D, 0x32, 0x55) : QColor(0xE8, 0xF5, 0xE9);
}

QCoro::Task<> expireSession(state::Container* container)
{
    // A copy held by the coroutine, so the callback stays alive while its task is awaited.
    const providers::PanelCalls calls = container->read(providers::panelCallsProvider);
    // The callback may be unset, and calling an empty std::function would throw; in that case
    // nothing happens.
    if (calls.navigateToLoginAfterSessionExpired) {
        co_await calls.navigateToLoginAfterSessionExpired();
    }
}

QAbstractButton* appBarBack(const widgets::CommonScaffold* scaffold)
{
    // A null scaffold is allowed and gives null, so callers must test the result.
    return scaffold ? scaffold->backArrow() : nullptr;
}

} // namespace korvel::commerce
