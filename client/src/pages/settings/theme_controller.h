#pragma once

// The theme page's state and commands over the theme record: the mode, the seed colour and the user's palette of
// seeds, the scheme variant, pure black and the text scale. Every change writes a copy of the record with only the
// named fields replaced. The one value of its own is the palette colour marked for deletion.

#include "models/config.h"
#include "state/container.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace korvel::app {
class GlobalState;
}

namespace korvel::settings {

// The dialogs the page asks; tests play them.
struct ThemeDialogs {
    // True for Confirm; false or none stops.
    std::function<QCoro::Task<std::optional<bool>>(QString message)> confirm;
    // The palette dialog starting at start; the picked colour, none when cancelled.
    std::function<QCoro::Task<std::optional<qint64>>(qint64 start)> palette;
    // The variant dialog with current preselected; none when dismissed.
    std::function<QCoro::Task<std::optional<ColorSchemeVariant>>(ColorSchemeVariant current)> variant;
    std::function<void(const QString&)> notify;
};

class ThemeController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kDefaultSeed = 0xFF1976D2;
    static constexpr double kMinScale = 0.8;
    static constexpr double kMaxScale = 1.4;

    ThemeController(state::Container& container, ThemeDialogs dialogs, QObject* parent = nullptr);

    // The real dialogs over the global state.
    static ThemeDialogs dialogsOf(app::GlobalState& state);

    ThemeProps props() const;
    bool isFactory() const;
    // The grid's colour cells in order: the empty seed, then the palette.
    QList<std::optional<qint64>> cells() const;
    // The add cell follows the palette while nothing is marked.
    bool showsAddCell() const { return !_marked; }
    bool showsReset() const { return !_marked && !isFactory(); }
    const std::optional<qint64>& marked() const { return _marked; }
    // The colour shown selected: the effective seed on the factory theme, else the stored seed.
    std::optional<qint64> highlight() const;
    bool isSelected(const std::optional<qint64>& cell) const { return cell == highlight(); }
    // Where the palette dialog starts: the colour in force, opaque.
    qint64 paletteStart() const;

    static QString variantLabel(ColorSchemeVariant variant);
    // The factor as a whole percentage, halves away from zero: "115%".
    static QString percentText(double scale);
    // The grid for a width: at least three columns, one per 96 started; square cells 16 apart.
    static int columnsFor(int width);
    static int cellSide(int width);

    void setThemeMode(AppThemeMode mode);
    // Writes the cell's value as the seed and clears the mark.
    void tap(const std::optional<qint64>& cell);
    // Marks a palette colour; the empty cell marks nothing.
    void longPress(const std::optional<qint64>& cell);
    void cancelMark();
    // Back: a mark is cleared (false: stay), else true.
    bool back();
    void setPureBlack(bool on);
    void setTextScaleEnabled(bool on);
    // Clamped to 0.8 - 1.4.
    void setTextScale(double scale);

    QCoro::Task<> addColor();
    QCoro::Task<> deleteMarked();
    QCoro::Task<> reset();
    QCoro::Task<> chooseVariant();

signals:
    void changed();

private:
    template <class F>
    void update(F change);
    void setMarked(std::optional<qint64> marked);

    state::Container& _container;
    ThemeDialogs _dialogs;
    std::optional<qint64> _marked;
};

} // namespace korvel::settings
