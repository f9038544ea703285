#pragma once

// The theme page: the mode cards, the seed colour grid with the user's palette (add, mark and delete, reset,
// variant), pure black and the text scale. The palette dialog starts at the colour in force.

#include "pages/settings/setting_row.h"
#include "pages/settings/theme_controller.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace korvel::widgets {
class BaseScaffold;
class ColorSchemeBox;
class CommonCard;
} // namespace korvel::widgets

namespace korvel::settings {

// The palette dialog: the picker and a preview button labelled "#RRGGBB"; the picked colour on Confirm (opaque,
// as start), none otherwise.
QCoro::Task<std::optional<qint64>> showPaletteDialog(app::GlobalState& state, qint64 start);

// Lays out square colour cells: at least three columns, one per 96 started, 16 apart.
class ColorGrid : public QWidget {
    Q_OBJECT

public:
    explicit ColorGrid(QWidget* parent = nullptr);
    // Takes ownership; replaces the cells.
    void setCells(const QList<QWidget*>& cells);
    const QList<QWidget*>& cells() const { return _cells; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<QWidget*> _cells;
};

class ThemeView : public QWidget {
    Q_OBJECT

public:
    // dialogs: the real ones over the env's global state when none.
    explicit ThemeView(const PageEnv& env, std::optional<ThemeDialogs> dialogs = std::nullopt,
                       QWidget* parent = nullptr);

    ThemeController* controller() const { return _controller; }
    const QList<widgets::CommonCard*>& modeCards() const { return _modeCards; }
    // The card of a mode; null when the view offers none for it.
    widgets::CommonCard* modeCard(AppThemeMode mode) const
    {
        const qsizetype i = _cardModes.indexOf(mode);
        return i >= 0 ? _modeCards.value(i) : nullptr;
    }
    ColorGrid* grid() const { return _grid; }
    // The grid's swatch of a seed (none: the default accent); null when the grid shows none for it.
    widgets::ColorSchemeBox* colorBox(const std::optional<qint64>& seed) const;
    QSlider* slider() const { return _slider; }
    QLabel* percentLabel() const { return _percent; }
    // The colour section's header actions, left to right.
    const QList<QWidget*>& colorActions() const { return _colorActions; }
    // Among them: Cancel while a colour is marked, else the colours' reset when it is offered; null otherwise.
    QAbstractButton* cancelMarkButton() const { return _cancelMark; }
    QAbstractButton* resetColorsButton() const { return _resetColors; }
    // The marked colour's delete badge; null while none is marked.
    QAbstractButton* deleteColorButton() const { return _deleteColor; }

private:
    QWidget* modeSection();
    QWidget* colorSection();
    QWidget* textScaleSection();
    void refresh();
    void rebuildColors();
    QWidget* colorCell(const std::optional<qint64>& cell);

    PageEnv _env;
    ThemeController* _controller;
    QList<widgets::CommonCard*> _modeCards;
    QList<AppThemeMode> _cardModes; // the mode of each of _modeCards
    QVBoxLayout* _colorHeaderHolder = nullptr;
    QWidget* _colorHeader = nullptr;
    QList<QWidget*> _colorActions;
    QAbstractButton* _cancelMark = nullptr;
    QAbstractButton* _resetColors = nullptr;
    QAbstractButton* _deleteColor = nullptr;
    ColorGrid* _grid = nullptr;
    QSlider* _slider = nullptr;
    QLabel* _percent = nullptr;
    QString _colorKey;
};

QWidget* themeView(const PageEnv& env, QWidget* parent = nullptr);

} // namespace korvel::settings
