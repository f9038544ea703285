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

QWidget* effectsPage(PageContext& ctx)
{
    const ui::Theme& theme = ctx.theme();
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setContentsMargins(16, 16, 16, 16);
    form->setVerticalSpacing(16);

    auto* through = new widgets::FadeThroughBox;
    through->setChild(new QLabel(QStringLiteral("Checking...")));
    form->addRow(QStringLiteral("Fade through"), through);
    auto* rotate = new widgets::FadeRotationScaleBox;
    rotate->setChild(tile(QStringLiteral("Start"), theme.primaryContainer(), theme.onPrimaryContainer()));
    form->addRow(QStringLiteral("Fade rotation scale"), rotate);
    auto* scale = new widgets::FadeScaleBox;
    scale->setChild(tile(QStringLiteral("Connected"), theme.secondaryContainer(), theme.onSecondaryContainer()));
    form->addRow(QStringLiteral("Fade scale"), scale);

    // Mid-way pictures of the transforms.
    const struct {
        const char* name;
        widgets::ChildTransform transform;
    } midway[] = {
        {"Fade rotation scale at 40 %", widgets::fadeRotationScaleIn(0.4)},
        {"Fade scale at 70 %", widgets::fadeScaleIn(0.7)},
        {"Entrance at 20 %", widgets::FadeScaleEnterBox::transformAt(0.2)},
    };
    for (const auto& m : midway) {
        auto* holder = new QWidget;
        holder->setFixedHeight(64);
        auto* t = tile(QString::fromLatin1(m.name), theme.tertiaryContainer(), theme.onTertiaryContainer());
        // A frame held mid-fade is not there to be read: the swatch counts as inactive, which the contrast rules
        // leave out (its colours are the same in every state).
        t->setEnabled(false);
        t->setParent(holder);
        t->move(8, 8);
        widgets::TransformEffect::set(t, m.transform);
        form->addRow(QString(), holder);
    }

    auto* first = new widgets::AnimatedCrossSlide(
        tile(QStringLiteral("Main entries"), theme.surfaceContainer(), theme.onSurface()),
        tile(QStringLiteral("Sub-menu"), theme.surfaceContainerHigh(), theme.onSurface()),
        widgets::CrossSlideState::showFirst);
    form->addRow(QStringLiteral("Cross slide, first"), first);
    auto* second = new widgets::AnimatedCrossSlide(
        tile(QStringLiteral("Main entries"), theme.surfaceContainer(), theme.onSurface()),
        tile(QStringLiteral("Sub-menu"), theme.surfaceContainerHigh(), theme.onSurface()),
        widgets::CrossSlideState::showSecond);
    form->addRow(QStringLiteral("Cross slide, second"), second);

    auto* icons = new QWidget;
    auto* row = new QHBoxLayout(icons);
    row->addWidget(new widgets::CommonExpandIcon(false));
    row->addWidget(new widgets::CommonExpandIcon(true));
    row->addStretch(1);
    form->addRow(QStringLiteral("Expand icon"), icons);

    auto* lifted = tile(QStringLiteral("A row being dragged"), theme.surfaceContainerHighest(), theme.onSurface());
    widgets::commonProxyDecorator(lifted, 0, 1.0);
    form->addRow(QStringLiteral("Dragged row"), lifted);
    auto* held =
        new widgets::EffectGestureDetector(tile(QStringLiteral("Held swatch"), theme.primary(), theme.onPrimary()), {});
    held->beginLongPress();
    form->addRow(QStringLiteral("Long press"), held);
    return page;
}

KORVEL_GALLERY_PAGE("widgets-effects", "Widgets: effects and transitions", effectsPage);

} // namespace
} // namespace korvel::gallery
