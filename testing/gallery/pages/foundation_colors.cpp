// Colour roles of three seeds in the application's variant and brightness.

#include "gallery.h"

#include "material/scheme.h"
#include "ui/color_ext.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

// Paints the colour roles of a scheme as a grid of labelled swatches, one page per seed.
// colorsPage copies the theme settings of the page, replaces the seed, builds a scheme from them
// and hands it to RoleSwatches. The painting walks material::schemeRoles and reads each colour
// through the role's member pointer, so a role added to that table appears here without a change.
// Sizes are worked out afresh from the widget's current width and height at each paint.
class RoleSwatches : public QWidget {
public:
    RoleSwatches(const material::Scheme& scheme, int columns, QWidget* parent = nullptr)
        : QWidget(parent), _scheme(scheme), _columns(columns)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int count = static_cast<int>(material::schemeRoles.size());
        // Rounds up so that a last, partly filled column still fits: 10 roles in 4 columns give
        // (10 + 3) / 4 = 3 rows.
        const int rows = (count + _columns - 1) / _columns;
        const double w = double(width() - 8 * (_columns - 1)) / _columns;
        // Swatches shrink to fit a short page but stop growing at 40 pixels, which leaves the rest
        // of a tall page empty below them.
        const double h = qMin(40.0, double(height() - 3 * (rows - 1)) / rows);
        QFont f = font();
        // The text follows the swatch height within 9 to 13 pixels: a height of 40 gives 16, cut
        // to 13; 25 gives 10; 20 gives 8, raised to 9.
        f.setPixelSize(qBound(9, int(h * 0.42), 13));
        p.setFont(f);
        for (int i = 0; i < count; ++i) {
            const auto& role = material::schemeRoles[i];
            const QColor c = QColor::fromRgba(_scheme.*role.member);
            // The roles run down a column before starting the next. With 3 rows, index 4 goes to
            // column 1, row 1.
            const QRectF r((i / rows) * (w + 8), (i % rows) * (h + 3), w, h);
            p.setPen(QPen(QColor::fromRgba(_scheme.outlineVariant), 1));
            p.setBrush(c);
            // The half-pixel inset keeps the one-pixel outline inside the swatch, as a pen is
            // drawn centred on its path.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            // Black or white, whichever reads better on the swatch (the lightness alone picked white on a mid grey).
            const bool black = ui::color_ext::contrastRatio(Qt::black, c) >= ui::color_ext::contrastRatio(Qt::white, c);
            p.setPen(black ? Qt::black : Qt::white);
            const QString hex = c.name(QColor::HexRgb).toUpper();
            p.setFont(f);
            p.drawText(r.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignRight, hex);
            // The name keeps clear of the code: a long one steps down in size, and only then is shortened.
            const double room = r.width() - 16 - QFontMetricsF(f).horizontalAdvance(hex) - 8;
            const QString name = QString::fromLatin1(role.name);
            QFont nameFont = f;
            while (nameFont.pixelSize() > 9 && QFontMetricsF(nameFont).horizontalAdvance(name) > room) {
                nameFont.setPixelSize(nameFont.pixelSize() - 1);
            }
            p.setFont(nameFont);
            p.drawText(QRectF(r.left() + 8, r.top(), room, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(nameFont).elidedText(name, Qt::ElideMiddle, int(room)));
        }
    }

private:
    // Held by value, because the scheme built in colorsPage is a local that is gone before the
    // first paint.
    material::Scheme _scheme;
    int _columns;
};

QWidget* colorsPage(PageContext& ctx, material::Argb seed)
{
    // A copy, so the new seed does not reach the theme that the rest of the page is drawn with.
    ui::ThemeSettings settings = ctx.theme().settings();
    settings.seed = seed;
    const material::Scheme scheme = ui::buildScheme(settings);

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    // The mask drops the alpha byte, so 0xFF1976D2 reads 1976D2. The padding restores leading
    // zeros that the number conversion leaves out: 0x0000FF would otherwise read FF.
    auto* title =
        new QLabel(QStringLiteral("Seed #%1 · %2")
                       .arg(QString::number(seed & 0xFFFFFF, 16).toUpper().rightJustified(6, QLatin1Char('0')),
                            ctx.dark() ? QStringLiteral("dark") : QStringLiteral("light")));
    title->setFont(ctx.theme().font(ui::TextRole::titleMedium));
    layout->addWidget(title);
    layout->addWidget(new RoleSwatches(scheme, ctx.isMobile() ? 2 : 4), 1);
    return page;
}

KORVEL_GALLERY_PAGE("foundation-colors-1", "Colour roles, seed #1976D2",
                    [](PageContext& ctx) { return colorsPage(ctx, 0xFF1976D2); });
KORVEL_GALLERY_PAGE("foundation-colors-2", "Colour roles, seed #6750A4",
                    [](PageContext& ctx) { return colorsPage(ctx, 0xFF6750A4); });
KORVEL_GALLERY_PAGE("foundation-colors-3", "Colour roles, seed #B3261E",
                    [](PageContext& ctx) { return colorsPage(ctx, 0xFFB3261E); });

} // namespace
} // namespace korvel::gallery
