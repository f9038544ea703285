/*
 * Fits a card's header to a tile by letting its title wrap and setting its top margin, and leaves
 * a card without a header alone.
 */
#include "pages/dashboard/tile_title.h"

#include "ui/theme.h"
#include "widgets/card.h"
#include "widgets/tooltip_text.h"

#include <QLayout>

namespace korvel::dashboard {

void wrapTileTitle(widgets::TooltipText* title, const QWidget* themed)
{
    title->setMaxLines(2, ui::Theme::of(themed).font(ui::TextRole::labelMedium));
}

void fitTileHeader(widgets::CommonCard* card)
{
    auto* header = card->findChild<widgets::InfoHeader*>();
    if (!header) {
        return;
    }
    // Another kind of label stays as it is; the margin still changes.
    if (auto* title = qobject_cast<widgets::TooltipText*>(header->label())) {
        wrapTileTitle(title, card);
    }
    QMargins margins = header->layout()->contentsMargins();
    margins.setTop(kTileHeaderTop);
    header->layout()->setContentsMargins(margins);
}

} // namespace korvel::dashboard
