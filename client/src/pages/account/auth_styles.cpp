/*
 * Hands out toolbar frames and field outlines from two process-wide maps, building an entry the
 * first time its key is asked for. The key is a hash of the theme values listed in each method, so
 * a theme change leads to another entry and leaves the old one in place. The maps take no lock, so
 * callers must stay on one thread. The field fill is cheap and is computed on each call.
 */
#include "pages/account/auth_styles.h"

#include "ui/color_ext.h"
#include "ui/theme.h"

#include <QHash>

#include <memory>
#include <unordered_map>

namespace korvel::account {
namespace {

// Entries are never removed, so references handed out stay valid.
template <typename T>
using Cache = std::unordered_map<size_t, std::unique_ptr<T>>;

Cache<ToolbarDecoration>& toolbarCache()
{
    static Cache<ToolbarDecoration> cache;
    return cache;
}

Cache<FieldBorders>& bordersCache()
{
    static Cache<FieldBorders> cache;
    return cache;
}

} // namespace

const ToolbarDecoration& AuthToolbarStyle::decoration(const ui::Theme& theme, bool desktop)
{
    const size_t key = qHashMulti(0, desktop, theme.isDark(), theme.primary().rgba());
    // operator[] adds an empty slot for a new key, and the reference lets the code below fill it
    // without a second lookup.
    std::unique_ptr<ToolbarDecoration>& slot = toolbarCache()[key];
    if (!slot) {
        slot = std::make_unique<ToolbarDecoration>();
        // Alpha is out of 255: 51 is 20 % and 56 about 22 %.
        slot->fill = QColor(255, 255, 255, desktop ? 51 : 56);
        slot->shadow = QColor(0, 0, 0, desktop ? 26 : 15);
        // HexArgb puts the alpha first, so the desktop fill is written as #33ffffff; name() alone
        // would drop the transparency.
        slot->styleSheet = QStringLiteral("background: %1; border: none; border-radius: %2px;")
                               .arg(slot->fill.name(QColor::HexArgb))
                               .arg(slot->radius);
    }
    return *slot;
}

int AuthToolbarStyle::cacheSize() { return static_cast<int>(toolbarCache().size()); }

const FieldBorders& AuthFormFieldStyle::borders(const ui::Theme& theme)
{
    const size_t key =
        qHashMulti(0, theme.isDark(), theme.primary().rgba(), theme.error().rgba(), theme.outlineVariant().rgba());
    std::unique_ptr<FieldBorders>& slot = bordersCache()[key];
    if (!slot) {
        slot = std::make_unique<FieldBorders>();
        // Without a valid outline variant the text colour stands in, thinned by the same alpha.
        const QColor outline = theme.outlineVariant().isValid() ? theme.outlineVariant() : theme.onSurface();
        slot->enabled = {ui::color_ext::withAlphaF(outline, theme.isDark() ? 0.35 : 0.28), 1};
        // Focus is shown by full colour and a 2 px line, against 1 px and a translucent colour at
        // rest.
        slot->focused = {theme.primary(), 2};
        slot->error = {ui::color_ext::withAlphaF(theme.error(), 0.75), 1};
        slot->errorFocused = {theme.error(), 2};
    }
    return *slot;
}

QColor AuthFormFieldStyle::fill(const ui::Theme& theme)
{
    if (theme.isDark()) {
        // Falls back to the plain surface when the theme has no highest container.
        const QColor highest = theme.surfaceContainerHighest();
        return ui::color_ext::withAlphaF(highest.isValid() ? highest : theme.surface(), 0.35);
    }
    return ui::color_ext::withAlphaF(QColor(Qt::gray), 0.05);
}

int AuthFormFieldStyle::cacheSize() { return static_cast<int>(bordersCache().size()); }

} // namespace korvel::account
