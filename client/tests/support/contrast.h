#pragma once

// Colour checks for widget tests: WCAG contrast between two colours and of a label's text over what its window
// shows behind it, and the application's theme turned light or dark for a scope.

#include "ui/color_ext.h"
#include "ui/theme.h"

#include <QHash>
#include <QImage>
#include <QLabel>

#include <algorithm>

namespace korvel::testing {

using ui::color_ext::contrastRatio;

// The colour most of a picture's opaque pixels have: the colour an icon was drawn in.
inline QColor inkOf(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++counts[image.pixel(x, y)];
            }
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end());
    return most == counts.end() ? QColor() : QColor::fromRgb(most.key());
}

// The colour most pixels of the area show: behind a text, its background.
inline QColor commonColour(const QImage& picture, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[picture.pixel(x, y) | 0xFF000000u];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end());
    return most == counts.end() ? QColor() : QColor::fromRgb(most.key());
}

// The label's palette colour (its alpha laid over the ground) against the ground its window draws behind it.
inline double shownContrast(const QLabel& label)
{
    QWidget* window = label.window();
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(label.mapTo(window, QPoint(0, 0)), label.size());
    const QColor back = commonColour(picture, area & picture.rect());
    const QColor text = label.palette().color(label.foregroundRole());
    return contrastRatio(ui::color_ext::blend(back, QColor(text.rgb()), text.alphaF()), back);
}

// The application's theme in the light or the dark scheme while it lives; the theme before comes back after.
class ThemeScope {
public:
    explicit ThemeScope(bool dark) : _original(ui::Theme::app().settings())
    {
        ui::ThemeSettings settings = _original;
        settings.dark = dark;
        ui::Theme::app().apply(settings);
    }
    ~ThemeScope() { ui::Theme::app().apply(_original); }
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;

private:
    ui::ThemeSettings _original;
};

} // namespace korvel::testing
