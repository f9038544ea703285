// The palette picker in its 250 x 250 box and the scheme previews: the default accent (with the pipette) and a
// few seeds, one selected.

#include "gallery.h"

#include "widgets/palette_picker.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

QWidget* palettePage(PageContext& ctx)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    auto* holder = new widgets::ColorHolder(QColor(0x19, 0x76, 0xD2), page);
    auto* palette = new widgets::Palette(holder);
    palette->setFixedSize(250, 250);
    column->addWidget(palette, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    // The scheme boxes as the theme page sets them: side by side at a fixed step, centred under the picker.
    auto* boxes = new QGridLayout;
    boxes->setSpacing(12);
    const std::optional<QColor> seeds[] = {std::nullopt,
                                           QColor(0x19, 0x76, 0xD2),
                                           QColor(0xE9, 0x1E, 0x63),
                                           QColor(0x4C, 0xAF, 0x50),
                                           QColor(0xFF, 0x98, 0x00),
                                           QColor(0x67, 0x3A, 0xB7)};
    const int columns = ctx.isMobile() ? 3 : 6;
    int n = 0;
    for (const auto& seed : seeds) {
        auto* box = new widgets::ColorSchemeBox(seed, n == 1, [] {});
        box->setFixedSize(104, 104);
        boxes->addWidget(box, n / columns, n % columns);
        ++n;
    }
    column->addLayout(boxes);
    column->setAlignment(boxes, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

KORVEL_GALLERY_PAGE("widgets-palette", "Widgets: palette picker and scheme previews", palettePage);

} // namespace
} // namespace korvel::gallery
