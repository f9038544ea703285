/*
 * Turns the gestures of the theme page into writes of the theme record and reports back through
 * one signal. The record is read from the container on each call, so no copy of it can go stale
 * here; a command writes through update(), and the container's notification then emits changed().
 * The mark lives in the object instead, so setMarked() emits changed() itself. The commands that
 * ask a dialog are coroutines: they hold a guarded pointer to the controller across the wait and
 * stop when it has gone or the answer is none.
 */
#include "pages/settings/theme_controller.h"

#include "app/global_state.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "pages/settings/setting_writes.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "widgets/dialog.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace korvel::settings {

using l10n::currentAppLocalizations;

ThemeController::ThemeController(state::Container& container, ThemeDialogs dialogs, QObject* parent)
    : QObject(parent), _container(container), _dialogs(std::move(dialogs))
{
    // The effective colour has a provider of its own, and highlight() shows it on the factory
    // theme, so a change there must redraw the page even when the record stays the same.
    _container.changes(providers::themeSettingProvider, this, [this](const ThemeProps&) { emit changed(); });
    _container.changes(providers::effectivePrimaryColorProvider, this,
                       [this](const std::optional<qint64>&) { emit changed(); });
}

ThemeDialogs ThemeController::dialogsOf(app::GlobalState& state)
{
    ThemeDialogs dialogs;
    dialogs.confirm = [&state](QString message) { return state.showMessage(message); };
    dialogs.variant = [&state](ColorSchemeVariant current) {
        return widgets::showOptionsDialog<ColorSchemeVariant>(state, currentAppLocalizations().colorSchemes(),
                                                              enumValues<ColorSchemeVariant>(), current,
                                                              &ThemeController::variantLabel);
    };
    dialogs.notify = [&state](const QString& text) { state.showNotifier(text); };
    return dialogs;
}

ThemeProps ThemeController::props() const { return _container.read(providers::themeSettingProvider); }

bool ThemeController::isFactory() const { return isFactoryTheme(props()); }

QList<std::optional<qint64>> ThemeController::cells() const
{
    QList<std::optional<qint64>> out{std::nullopt};
    for (qint64 color : props().primaryColors) {
        out << color;
    }
    return out;
}

std::optional<qint64> ThemeController::highlight() const
{
    if (isFactory()) {
        return _container.read(providers::effectivePrimaryColorProvider);
    }
    return props().primaryColor;
}

qint64 ThemeController::paletteStart() const
{
    const std::optional<qint64> seed = _container.read(providers::effectivePrimaryColorProvider);
    // The seed's own alpha is dropped and set to FF: 0x001976D2 starts the dialog at 0xFF1976D2.
    return (seed.value_or(kDefaultSeed) & 0x00FFFFFF) | 0xFF000000;
}

QString ThemeController::variantLabel(ColorSchemeVariant variant)
{
    // The text is looked up by the enum name plus "Scheme", so a variant added to the enum needs a
    // text under such a key.
    return currentAppLocalizations().byKey(enumName(variant) + QStringLiteral("Scheme"));
}

QString ThemeController::percentText(double scale)
{
    return QString::number(static_cast<long long>(std::round(scale * 100))) + QLatin1Char('%');
}

int ThemeController::columnsFor(int width)
{
    // 288 / 96 is exactly 3 and gives three columns; 320 / 96 is 3.33 and gives four. Negative
    // widths count as 0.
    return std::max(3, static_cast<int>(std::ceil(std::max(width, 0) / 96.0)));
}

int ThemeController::cellSide(int width)
{
    const int columns = columnsFor(width);
    // The gaps come off before the division: at 320 with four columns, (320 - 48) / 4 = 68. A
    // remainder stays free at the right, and a width smaller than its gaps gives 0.
    return std::max(0, (width - 16 * (columns - 1)) / columns);
}

template <class F>
void ThemeController::update(F change)
{
    updateSetting(_container, providers::themeSettingProvider, change);
}

void ThemeController::setMarked(std::optional<qint64> marked)
{
    // An unchanged mark emits nothing, so tapping a colour with no mark set causes no extra redraw
    // from here.
    if (_marked == marked) {
        return;
    }
    _marked = marked;
    emit changed();
}

void ThemeController::setThemeMode(AppThemeMode mode)
{
    update([&](ThemeProps& theme) { theme.themeMode = mode; });
}

void ThemeController::tap(const std::optional<qint64>& cell)
{
    setMarked(std::nullopt);
    update([&](ThemeProps& theme) { theme.primaryColor = cell; });
}

void ThemeController::longPress(const std::optional<qint64>& cell)
{
    if (cell) {
        setMarked(cell);
    }
}

void ThemeController::cancelMark() { setMarked(std::nullopt); }

bool ThemeController::back()
{
    if (_marked) {
        setMarked(std::nullopt);
        return false;
    }
    return true;
}

void ThemeController::setPureBlack(bool on)
{
    update([&](ThemeProps& theme) { theme.pureBlack = on; });
}

void ThemeController::setTextScaleEnabled(bool on)
{
    update([&](ThemeProps& theme) { theme.textScale.enable = on; });
}

void ThemeController::setTextScale(double scale)
{
    const double clamped = std::clamp(scale, kMinScale, kMaxScale);
    update([&](ThemeProps& theme) { theme.textScale.scale = clamped; });
}

QCoro::Task<> ThemeController::addColor()
{
    // Without its dialog this command does nothing, while deleteMarked() and reset() go ahead
    // unasked when confirm is unset.
    if (!_dialogs.palette) {
        co_return;
    }
    QPointer self(this);
    QCoro::Task<std::optional<qint64>> shown = _dialogs.palette(paletteStart());
    const std::optional<qint64> picked = co_await shown;
    // The controller may be destroyed while the dialog is open, so self is tested before any
    // member is touched.
    if (!self || !picked) {
        co_return;
    }
    // The palette is read after the wait, so a colour added in the meantime counts as a duplicate
    // too.
    if (props().primaryColors.contains(*picked)) {
        if (_dialogs.notify) {
            const auto& l = currentAppLocalizations();
            _dialogs.notify(l.existsTip(l.colorSchemes()));
        }
        co_return;
    }
    update([&](ThemeProps& theme) { theme.primaryColors.append(*picked); });
}

QCoro::Task<> ThemeController::deleteMarked()
{
    if (!_marked) {
        co_return;
    }
    // Copied before the wait: the mark may change while the question is open, and the colour asked
    // about is the one to remove.
    const qint64 marked = *_marked;
    QPointer self(this);
    if (_dialogs.confirm) {
        const auto& l = currentAppLocalizations();
        QCoro::Task<std::optional<bool>> asked = _dialogs.confirm(l.deleteTip(l.colorSchemes()));
        const std::optional<bool> sure = co_await asked;
        if (!self || sure != true) {
            co_return;
        }
    }
    update([&](ThemeProps& theme) {
        theme.primaryColors.removeOne(marked);
        // If the deleted colour was the seed, the default seed takes over when the palette still
        // holds it, else none. The removal comes first, so deleting the default seed itself while
        // it is in force leaves no seed, provided the list held it once.
        if (theme.primaryColor == marked) {
            theme.primaryColor =
                theme.primaryColors.contains(kDefaultSeed) ? std::optional<qint64>(kDefaultSeed) : std::nullopt;
        }
    });
    setMarked(std::nullopt);
}

QCoro::Task<> ThemeController::reset()
{
    QPointer self(this);
    if (_dialogs.confirm) {
        QCoro::Task<std::optional<bool>> asked = _dialogs.confirm(currentAppLocalizations().resetTip());
        const std::optional<bool> sure = co_await asked;
        if (!self || sure != true) {
            co_return;
        }
    }
    update([&](ThemeProps& theme) {
        const ThemeProps factory;
        // Only the colour fields are written; the mode, pure black and the text scale keep their
        // values.
        theme.primaryColor = kDefaultSeed;
        theme.primaryColors = factory.primaryColors;
        theme.schemeVariant = ColorSchemeVariant::content;
    });
}

QCoro::Task<> ThemeController::chooseVariant()
{
    if (!_dialogs.variant) {
        co_return;
    }
    QPointer self(this);
    QCoro::Task<std::optional<ColorSchemeVariant>> shown = _dialogs.variant(props().schemeVariant);
    const std::optional<ColorSchemeVariant> chosen = co_await shown;
    if (!self || !chosen) {
        co_return;
    }
    update([&](ThemeProps& theme) { theme.schemeVariant = *chosen; });
}

} // namespace korvel::settings
