#include "pages/commerce/payment_method_tile.h"

#include "pages/commerce/commerce_labels.h"
#include "pages/commerce/payment_method_icon.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel::commerce {

QPushButton* paymentMethodTile(const PaymentMethod& method, const QString& feeLabel, bool selected,
                               richtext::ImageCache* images, QWidget* parent)
{
    const ui::Theme& theme = ui::Theme::of(parent);
    QColor fill = theme.primaryContainer();
    fill.setAlphaF(0.5);
    auto* tile = new QPushButton(parent);
    tile->setObjectName(QStringLiteral("paymentMethod:%1").arg(method.id));
    tile->setAccessibleName(method.name);
    tile->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2px solid %3; border-radius: 12px; "
                                       "min-height: 56px; text-align: left; }")
                            .arg(selected ? fill.name(QColor::HexArgb) : QStringLiteral("transparent"))
                            .arg(selected ? 2 : 1)
                            .arg(selected ? theme.primary().name() : theme.outlineVariant().name()));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    row->addWidget(paymentMethodIcon(method, 36, images, tile));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(method.name, tile, ui::TextRole::bodyLarge, theme.onSurface(), true));
    if (!feeLabel.isEmpty()) {
        // The quiet colour falls short of 4.5:1 on the chosen tile's tint; the name's colour reads there.
        texts->addWidget(textLabel(feeLabel, tile, ui::TextRole::bodySmall,
                                   selected ? theme.onSurface() : theme.onSurfaceVariant()));
    }
    row->addLayout(texts, 1);
    // The mark at the end: a filled check when chosen, else an empty circle that shows the tile can be chosen.
    QLabel* mark = selected ? iconLabel(QStringLiteral("check_circle"), theme.primary(), 24, tile)
                            : iconLabel(QStringLiteral("radio_button_unchecked"), theme.outline(), 24, tile);
    mark->setObjectName(selected ? QStringLiteral("selectedMark") : QStringLiteral("unselectedMark"));
    row->addWidget(mark);
    for (QWidget* part : tile->findChildren<QWidget*>()) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    keepLabelColours(tile);
    return tile;
}

} // namespace korvel::commerce
