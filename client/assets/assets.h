#pragma once

// The client's compiled-in icons, fonts and pictures. init() must run once after the application object exists
// and before anything draws: a static library's resources are unreachable until it runs, and it registers the
// fonts every view may use. Pictures are under ":/assets/images/", icons under ":/icons/<style>/<name>.svg".

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace korvel::assets {

enum class IconStyle { filled, outlined, round };

// Idempotent.
void init();

// "JetBrains Mono", registered with the font database on the first call (after init()).
QString monoFamily();
// The colour emoji family that draws on this platform: the compiled-in Twemoji (a COLR font) where the font
// engine draws colour layers (Windows), else the system's Noto Color Emoji. Put it before the text family when
// a text may hold emoji, so flags and faces come from it.
QString emojiFamily();

// The resource path of a Material icon, e.g. iconPath("refresh") is ":/icons/filled/refresh.svg".
QString iconPath(const QString& name, IconStyle style = IconStyle::filled);
bool hasIcon(const QString& name, IconStyle style = IconStyle::filled);
// The icon drawn in one colour, size x size logical pixels at the device pixel ratio; a null pixmap for an
// unknown name.
QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0,
                   IconStyle style = IconStyle::filled);
// The same as an icon with the usual small sizes; disabled states fade as Qt draws them.
QIcon icon(const QString& name, const QColor& color, IconStyle style = IconStyle::filled);
// Any SVG picture of the resources (or elsewhere) drawn in one colour over its own shape.
QPixmap tintedSvg(const QString& path, const QColor& color, const QSize& size, qreal devicePixelRatio = 1.0);

} // namespace korvel::assets
