/*
 * Builds the widget that stands for a payment method. The method's icon address decides between
 * two shapes: a tinted card glyph when the address does not resolve or no cache is given, else a
 * plate around an image widget that receives the same glyph as its fallback. In both cases the
 * inner square is handed out through the optional out-pointer, while the returned widget may be
 * the larger plate.
 */
#include "pages/commerce/payment_method_icon.h"

#include "assets/assets.h"
#include "models/constants.h"
#include "panel/api_service.h"
#include "richtext/image_cache.h"
#include "ui/theme.h"
#include "widgets/status_view.h"

#include <QFrame>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace korvel::commerce {
namespace {

QWidget* fallbackIcon(int size, QWidget* parent)
{
    const ui::Theme& theme = ui::Theme::of(parent);
    QColor tint = theme.primaryContainer();
    tint.setAlphaF(0.45);
    auto* glyph = new QLabel(parent);
    glyph->setObjectName(QStringLiteral("paymentMethodGlyph"));
    glyph->setFixedSize(size, size);
    glyph->setAlignment(Qt::AlignCenter);
    // 55 percent of the square in whole pixels: a size of 36 gives 1980 / 100 = 19.
    const int glyphSize = size * 55 / 100;
    glyph->setPixmap(assets::iconPixmap(QStringLiteral("credit_card"), theme.primary(), glyphSize,
                                        parent ? parent->devicePixelRatioF() : 1.0));
    glyph->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; border: none; }")
                             .arg(tint.name(QColor::HexArgb)));
    return glyph;
}

} // namespace

QWidget* paymentMethodIcon(const PaymentMethod& method, int size, richtext::ImageCache* images, QWidget* parent,
                           QWidget** square)
{
    const std::optional<QString> address = resolvePanelStaticAssetUrl(method.icon);
    if (!address || !images) {
        QWidget* glyph = fallbackIcon(size, parent);
        // Replaces the glyph's own name, so that the square is found under one name whichever
        // shape is built.
        glyph->setObjectName(QStringLiteral("paymentMethodIcon"));
        if (square) {
            *square = glyph;
        }
        return glyph;
    }
    // The panel's picture keeps its own colours: it sits on a plate of the lightest surface, so that a brand's
    // blue still stands out from a chosen tile's blue tint.
    constexpr int kPlateMargin = 3;
    auto* plate = new QFrame(parent);
    plate->setObjectName(QStringLiteral("paymentMethodPlate"));
    // With size 36 the plate is 36 + 2 * 3 = 42 pixels a side.
    plate->setFixedSize(size + 2 * kPlateMargin, size + 2 * kPlateMargin);
    // The selector must match the object name set above; it keeps this style off the widgets
    // inside the plate.
    plate->setStyleSheet(
        QStringLiteral("QFrame#paymentMethodPlate { background: %1; border: none; border-radius: 10px; }")
            .arg(ui::Theme::of(parent).surfaceContainerLowest().name()));
    auto* layout = new QVBoxLayout(plate);
    layout->setContentsMargins(kPlateMargin, kPlateMargin, kPlateMargin, kPlateMargin);
    auto* picture = new widgets::ImageCacheWidget(*address, fallbackIcon(size, plate), *images, plate);
    picture->setObjectName(QStringLiteral("paymentMethodIcon"));
    if (square) {
        *square = picture;
    }
    picture->setFixedSize(size, size);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, size, size), 8, 8);
    // The mask is a fixed region cut for this size, so the picture must not be resized afterwards.
    picture->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    layout->addWidget(picture);
    return plate;
}

richtext::ImageCache* paymentIconCache(panel::ApiService* api, QObject* owner)
{
    // The owner deletes the cache; a null result makes paymentMethodIcon use the glyph.
    return api ? new richtext::ImageCache(api->http(), {}, owner) : nullptr;
}

} // namespace korvel::commerce
