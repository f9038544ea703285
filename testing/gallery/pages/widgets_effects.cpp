// Effects and transitions at rest and mid-way: switchers, the cross slide on either child, the expand arrow
// closed and open, the entrance box and a lifted row.

#include "gallery.h"

#include "widgets/effects.h"

#include <QFormLayout>
#include <QLabel>

namespace korvel::gallery {
namespace {

// A swatch with its text in the ink made for the fill, so the demo reads like the screens it stands for.
QLabel* tile(const QString& text, const QColor& fill, const QColor& ink)
{
    auto* label = new QLabel(text);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, fill);
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    label->setContentsMargins(12, 12, 12, 12);
    return label;
}

// A frame of a switcher's entrance, held: the swatch its switcher shows at rest, with room around it for the turn
// and scale. A frame held mid-fade is not there to be read: the swatch counts as inactive, which the contrast rules
// leave out (its colours are the same in every state).
QWidget* heldFrame(QLabel* swatch, const widgets::ChildTransform& transform)
{
    auto* holder = new QWidget;
    swatch->setEnabled(false);
    swatch->setParent(holder);
    const QSize size = swatch->sizeHint();
    swatch->resize(size);
    swatch->move(16, 12);
    holder->setFixedSize(size.width() + 32, size.height() + 24);
    widgets::TransformEffect::set(swatch, transform);
    return holder;
}

QWidget* effectsPage(PageContext& ctx)
{
    const ui::Theme& theme = ctx.theme();
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setContentsMargins(16, 16, 16, 16);
    form->setVerticalSpacing(12);
    form->setHorizontalSpacing(24);
    // Every swatch at its own size, left-aligned, as the screens place these boxes.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QColor fill = theme.secondaryContainer();
    const QColor ink = theme.onSecondaryContainer();

    auto* through = new widgets::FadeThroughBox;
    through->setChild(new QLabel(QStringLiteral("Checking...")));
    form->addRow(QStringLiteral("Fade through"), through);
    auto* rotate = new widgets::FadeRotationScaleBox;
    rotate->setChild(tile(QStringLiteral("Start"), fill, ink));
    form->addRow(QStringLiteral("Fade rotation scale"), rotate);
    form->addRow(QStringLiteral("  on its way in, 50 %"),
                 heldFrame(tile(QStringLiteral("Start"), fill, ink), widgets::fadeRotationScaleIn(0.5)));
    auto* scale = new widgets::FadeScaleBox;
    scale->setChild(tile(QStringLiteral("Connected"), fill, ink));
    form->addRow(QStringLiteral("Fade scale"), scale);
    form->addRow(QStringLiteral("  on its way in, 95 %"),
                 heldFrame(tile(QStringLiteral("Connected"), fill, ink), widgets::fadeScaleIn(0.95)));
    form->addRow(QStringLiteral("Card entrance, 30 %"),
                 heldFrame(tile(QStringLiteral("A card coming in"), theme.surfaceContainerHigh(), theme.onSurface()),
                           widgets::FadeScaleEnterBox::transformAt(0.3)));

    // Row-like swatches share one width.
    constexpr int kRowWidth = 200;
    const auto row = [&](const QString& text, const QColor& rowFill, const QColor& rowInk) {
        QLabel* label = tile(text, rowFill, rowInk);
        label->setFixedWidth(kRowWidth);
        return label;
    };
    auto* first = new widgets::AnimatedCrossSlide(
        row(QStringLiteral("Main entries"), theme.surfaceContainer(), theme.onSurface()),
        row(QStringLiteral("Sub-menu"), theme.surfaceContainerHigh(), theme.onSurface()),
        widgets::CrossSlideState::showFirst);
    form->addRow(QStringLiteral("Cross slide, first"), first);
    auto* second = new widgets::AnimatedCrossSlide(
        row(QStringLiteral("Main entries"), theme.surfaceContainer(), theme.onSurface()),
        row(QStringLiteral("Sub-menu"), theme.surfaceContainerHigh(), theme.onSurface()),
        widgets::CrossSlideState::showSecond);
    form->addRow(QStringLiteral("Cross slide, second"), second);

    auto* icons = new QWidget;
    auto* arrows = new QHBoxLayout(icons);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->addWidget(new widgets::CommonExpandIcon(false));
    arrows->addWidget(new widgets::CommonExpandIcon(true));
    form->addRow(QStringLiteral("Expand icon"), icons);

    auto* lifted = row(QStringLiteral("A row being dragged"), theme.surfaceContainerHighest(), theme.onSurface());
    widgets::commonProxyDecorator(lifted, 0, 1.0);
    form->addRow(QStringLiteral("Dragged row"), lifted);
    auto* held =
        new widgets::EffectGestureDetector(row(QStringLiteral("Held swatch"), theme.primary(), theme.onPrimary()), {});
    held->beginLongPress();
    form->addRow(QStringLiteral("Long press"), held);
    return page;
}

KORVEL_GALLERY_PAGE("widgets-effects", "Widgets: effects and transitions", effectsPage);

} // namespace
} // namespace korvel::gallery
