/*
 * Builds a chip of the kind asked for and ties the callback to the one signal that fits it.
 */
#include "widgets/chip.h"

namespace korvel::widgets {

ui::Chip* commonChip(const QString& label, std::function<void()> onPressed, ChipType type, const QIcon& avatar,
                     std::optional<ui::TextStyle> labelStyle, QWidget* parent)
{
    auto* chip = new ui::Chip(type == ChipType::delete_ ? ui::ChipKind::input : ui::ChipKind::assist, label, parent);
    chip->setIcon(avatar);
    if (labelStyle) {
        chip->setFont(labelStyle->font);
        if (labelStyle->color) {
            QPalette palette = chip->palette();
            // The palette is copied and changed in one role, so the chip's other colours stay as
            // they were.
            palette.setColor(QPalette::ButtonText, *labelStyle->color);
            chip->setPalette(palette);
        }
    }
    if (type == ChipType::delete_) {
        // The delete chip leaves plain clicks unconnected, so pressing its body does not run the
        // callback. An empty callback is tolerated.
        QObject::connect(chip, &ui::Chip::removeRequested, chip, [run = std::move(onPressed)] {
            if (run) {
                run();
            }
        });
    } else {
        QObject::connect(chip, &ui::Chip::clicked, chip, [run = std::move(onPressed)] {
            if (run) {
                run();
            }
        });
    }
    return chip;
}

} // namespace korvel::widgets
