#pragma once

// The mark of a payment method: the panel's picture of it, or a card glyph on a tint while there is none.

#include "models/panel_order.h"

class QObject;
class QWidget;

namespace korvel::panel {
class ApiService;
}
namespace korvel::richtext {
class ImageCache;
}

namespace korvel::commerce {

// A size x size square. The method's icon address is resolved against the panel in use and loaded once through
// images; the glyph stands in until the picture is there, and for good without an address, without images or
// when the picture cannot be loaded. Named "paymentMethodIcon". square, when given, receives the square itself
// (the glyph, or the picture inside its plate).
QWidget* paymentMethodIcon(const PaymentMethod& method, int size, richtext::ImageCache* images, QWidget* parent,
                           QWidget** square = nullptr);
// The icons' cache of a page, owned by owner, fetching through the panel's HTTP client; none without api.
richtext::ImageCache* paymentIconCache(panel::ApiService* api, QObject* owner);

} // namespace korvel::commerce
