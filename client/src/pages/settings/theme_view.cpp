/*
 * Builds the theme page and the palette dialog and keeps the widgets in step with the controller.
 * A gesture calls a controller command; once the record or the mark has changed, the controller
 * emits changed() and refresh() updates the mode cards, the swatches and the slider. The colour
 * header and the swatches are thrown away and built anew, but only when a key made from their data
 * differs from the last one. The two switch rows watch their own field of the record instead of
 * waiting for refresh().
 */
#include "pages/settings/theme_view.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "providers/setting_providers.h"
#include "ui/button.h"
#include "ui/spacing.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/card.h"
#include "widgets/dialog.h"
#include "widgets/list_item.h"
#include "widgets/page_scaffold.h"
#include "widgets/page_scope.h"
#include "widgets/palette_picker.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvel::settings {

namespace {

using l10n::currentAppLocalizations;

constexpr int kLongPressMs = 500;
// The slider runs in thousandths of the factor so it moves without visible steps.
constexpr int kSliderUnit = 1000;

QString hexText(qint64 argb)
{
    // The alpha is masked off and the number padded to six digits, so 0xFF1976D2 reads #1976D2 and
    // 0xFF00000A reads #00000A.
    return QStringLiteral("#%1").arg(static_cast<uint>(argb & 0xFFFFFF), 6, 16, QLatin1Char('0')).toUpper();
}

// Press and hold (or the context menu) marks; the click that ends a hold is swallowed.
class LongPress : public QObject {
public:
    // The filter is a child of its target and is deleted with it, which is why callers may drop
    // the pointer that new gives them.
    LongPress(QWidget* target, std::function<void()> onLong) : QObject(target), _onLong(std::move(onLong))
    {
        _timer.setSingleShot(true);
        _timer.setInterval(kLongPressMs);
        connect(&_timer, &QTimer::timeout, this, [this] {
            // Set before the callback, so that the release still to come is recognised as the end
            // of a hold.
            _fired = true;
            _onLong();
        });
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A new press starts clean: a flag left by a hold whose release did not arrive here
            // would otherwise swallow this click.
            _fired = false;
            _timer.start();
            break;
        case QEvent::MouseButtonRelease:
            _timer.stop();
            // After a short press the flag is still false and the release goes on to the target as
            // a normal click.
            if (_fired) {
                _fired = false;
                if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
                    // The button does not see the swallowed release and would stay pressed;
                    // setDown(false) raises it without a click.
                    button->setDown(false);
                }
                return true;
            }
            break;
        case QEvent::ContextMenu:
            _onLong();
            return true;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _onLong;
    QTimer _timer;
    bool _fired = false;
};

// The delete button over a marked swatch: a round badge in the app's error colours (not the swatch's own scheme,
// whose primary it would vanish into), ringed in the surface colour and kept centred on the swatch.
class DeleteBadge : public QAbstractButton {
public:
    static constexpr int kSide = 36;
    static constexpr int kRing = 2;
    static constexpr int kIcon = 20;

    explicit DeleteBadge(QWidget* swatch) : QAbstractButton(swatch)
    {
        setFixedSize(kSide, kSide);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        // The badge sits in no layout, so it learns of a new swatch size by filtering the swatch's
        // events.
        swatch->installEventFilter(this);
        centre();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            centre();
        }
        return QAbstractButton::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        const ui::Theme& theme = ui::Theme::app();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is drawn centred on the outline, half of it outside. Pulling each side in by half
        // the ring, 1 pixel, keeps the whole ring inside the widget.
        const QRectF disk = QRectF(rect()).adjusted(kRing / 2.0, kRing / 2.0, -kRing / 2.0, -kRing / 2.0);
        QColor fill = theme.error();
        if (isDown()) {
            fill = fill.darker(115);
        } else if (underMouse() || hasFocus()) {
            fill = fill.darker(108);
        }
        p.setPen(QPen(theme.surface(), kRing));
        p.setBrush(fill);
        p.drawEllipse(disk);
        const QPointF corner((width() - kIcon) / 2.0, (height() - kIcon) / 2.0);
        p.drawPixmap(corner, assets::iconPixmap(QStringLiteral("delete"), theme.onError(), kIcon, devicePixelRatioF()));
    }

private:
    void centre()
    {
        const QWidget* swatch = parentWidget();
        move((swatch->width() - width()) / 2, (swatch->height() - height()) / 2);
        // Siblings added after the badge would otherwise lie over it and take its clicks.
        raise();
    }
};

QLabel* label(const QString& text, ui::TextRole role)
{
    return widgets::styledLabel(text, role, ui::ColorRole::onSurface);
}

} // namespace

// Runs the palette dialog around one shared colour holder: each change it reports updates the
// preview button and the picked value. The coroutine resumes when the dialog has finished and
// returns an opaque ARGB number, or none if the dialog was not confirmed.
QCoro::Task<std::optional<qint64>> showPaletteDialog(app::GlobalState& state, qint64 start)
{
    const auto& l = currentAppLocalizations();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* holder = new widgets::ColorHolder(QColor::fromRgba(static_cast<QRgb>(start)), content);
    auto* palette = new widgets::Palette(holder);
    palette->setObjectName(QStringLiteral("palette"));
    palette->setFixedSize(250, 250);
    column->addWidget(palette, 0, Qt::AlignHCenter);
    auto* preview = new ui::Button(ui::ButtonKind::filled, hexText(start));
    preview->setObjectName(QStringLiteral("preview"));
    widgets::primaryColorBox(preview, holder->color());
    QObject::connect(holder, &widgets::ColorHolder::changed, preview, [preview](const QColor& color) {
        preview->setText(hexText(color.rgba()));
        widgets::primaryColorBox(preview, color);
        preview->update();
    });
    column->addWidget(preview, 0, Qt::AlignHCenter);

    auto* cancel = new ui::Button(ui::ButtonKind::text, l.cancel());
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* confirm = new ui::Button(ui::ButtonKind::text, l.confirm());
    confirm->setObjectName(QStringLiteral("confirm"));
    auto* dialog = new widgets::CommonDialog(l.palette(), content, {cancel, confirm});
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(app::kCancelCode); });
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // Read the colour as the dialog finishes: the holder goes with it.
    auto picked = std::make_shared<qint64>(start);
    // The picked value is shared between this slot and the coroutine, so it can still be read
    // after the dialog has been destroyed. It begins as start, which is the result when Confirm is
    // pressed without touching the palette.
    QObject::connect(holder, &widgets::ColorHolder::changed, dialog,
                     [picked](const QColor& color) { *picked = static_cast<qint64>(color.rgba()) | 0xFF000000LL; });
    QCoro::Task<std::optional<int>> shown = state.showCommonDialog(dialog);
    const std::optional<int> code = co_await shown;
    // The cancel code and an empty result both differ from Accepted, so either of them ends
    // without a colour.
    if (code != QDialog::Accepted) {
        co_return std::nullopt;
    }
    // Seeds are compared as whole 64-bit numbers, in the duplicate check for instance, so the
    // result is cut to its low 32 bits: 0xFF1976D2 is returned as 4279858898, not as a negative
    // number.
    const qint64 value = *picked & 0xFFFFFFFFLL;
    co_return value;
}

namespace {

// Dialogs passed in are used as they are. With neither those nor a global state the callbacks stay
// empty, and the controller checks each one before calling it. The palette callback is added here
// because dialogsOf() leaves it unset.
ThemeDialogs realDialogs(const PageEnv& env, const std::optional<ThemeDialogs>& given)
{
    if (given || !env.globalState) {
        return given.value_or(ThemeDialogs{});
    }
    app::GlobalState* state = env.globalState;
    ThemeDialogs real = ThemeController::dialogsOf(*state);
    real.palette = [state](qint64 start) { return showPaletteDialog(*state, start); };
    return real;
}

} // namespace

ColorGrid::ColorGrid(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Column count and cell side both follow the width, so the height does too; a layout asks
    // heightForWidth() only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Replaces the cells and takes ownership of the new ones by making them children of the grid.
void ColorGrid::setCells(const QList<QWidget*>& cells)
{
    for (QWidget* cell : std::as_const(_cells)) {
        cell->hide();
        // A hold on a swatch rebuilds the grid from inside that swatch's own event handling, so
        // the old cells must outlive this call. They are hidden at once and deleted when control
        // is back in the event loop.
        cell->deleteLater();
    }
    _cells = cells;
    for (QWidget* cell : _cells) {
        cell->setParent(this);
        // A child given to a parent that is already visible stays hidden until it is shown
        // explicitly.
        cell->show();
    }
    // No resize event comes when the width is unchanged, so the new cells are placed here.
    // updateGeometry() then tells the layout that the number of rows, and with it the height, may
    // have changed.
    place();
    updateGeometry();
}

int ColorGrid::heightForWidth(int width) const
{
    const int columns = ThemeController::columnsFor(width);
    // Division rounded up: five cells in four columns give (5 + 3) / 4 = 2 rows. At width 320 the
    // side is 68, so the height is 2 * 68 + 16 = 152. No cells give 0.
    const int rows = (static_cast<int>(_cells.size()) + columns - 1) / columns;
    const int side = ThemeController::cellSide(width);
    return rows <= 0 ? 0 : rows * side + (rows - 1) * 16;
}

QSize ColorGrid::sizeHint() const { return {320, heightForWidth(320)}; }

void ColorGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ColorGrid::place()
{
    // The same columns and side as in heightForWidth(), so the cells fill exactly the height the
    // layout was told.
    const int columns = ThemeController::columnsFor(width());
    const int side = ThemeController::cellSide(width());
    for (int i = 0; i < _cells.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        // At width 320 the side is 68 and the step 84, so cell 5 lands in row 1, column 1, at 84,
        // 84.
        _cells[i]->setGeometry(column * (side + 16), row * (side + 16), side, side);
    }
}

// env.container must be set, as it is dereferenced at once; env.globalState may be null, which
// leaves the dialogs empty unless some are given. The controller is a child of the view and goes
// with it.
ThemeView::ThemeView(const PageEnv& env, std::optional<ThemeDialogs> dialogs, QWidget* parent)
    : QWidget(parent), _env(env), _controller(new ThemeController(*env.container, realDialogs(env, dialogs), this))
{
    const auto& l = currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // The rows bring their own 16 at the sides; the sections take the page's, so icons and edges line up.
    column->setContentsMargins(0, ui::spacing::page, 0, ui::spacing::xxl);
    column->setSpacing(16);
    column->addWidget(modeSection());
    column->addWidget(colorSection());

    // The row reads the record anew each time its content is built. The switch callback holds a
    // guarded pointer, so it does nothing once the controller has gone.
    auto* pureBlack = new SettingRow([env = _env, controller = QPointer(_controller)] {
        const bool on = env.container->read(providers::themeSettingProvider).pureBlack;
        return switchRow(env, RowTexts{currentAppLocalizations().pureBlackMode(), {}, QStringLiteral("contrast")}, on,
                         [controller](bool value) {
                             if (controller) {
                                 controller->setPureBlack(value);
                             }
                         });
    });
    pureBlack->setObjectName(QStringLiteral("pureBlack"));
    // The selector narrows the watch to the one field this row shows.
    pureBlack->watch(*_env.container, providers::themeSettingProvider,
                     [](const ThemeProps& theme) { return theme.pureBlack; });
    column->addWidget(pureBlack);
    column->addWidget(textScaleSection());
    // Takes up the spare height, so the sections stay together at the top of a tall page.
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    auto* scaffold = new widgets::BaseScaffold(l.theme(), scroll, {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // back() decides whether the page may close: with a colour marked, the first Back clears the
    // mark and stays, the next one leaves. A view that has already gone does not hold the page
    // open.
    new widgets::CommonPopScope(
        this, [self = QPointer(this)](QWidget*) -> QCoro::Task<bool> { co_return !self || self->_controller->back(); });
    connect(_controller, &ThemeController::changed, this, &ThemeView::refresh);
    // No signal has come yet, so this first call is what fills the colour header and the grid,
    // selects the mode card and sets the slider. It needs all sections to be built.
    refresh();
}

QWidget* ThemeView::modeSection()
{
    const auto& l = currentAppLocalizations();
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(ui::spacing::page, 0, ui::spacing::page, 0);
    column->setSpacing(16);
    column->addWidget(new widgets::InfoHeader({l.themeMode(), QStringLiteral("brightness_4")}, {}, QMargins()));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    struct Mode {
        AppThemeMode mode;
        QString icon;
        QString text;
    };
    const QList<Mode> modes{{AppThemeMode::system, QStringLiteral("brightness_auto"), l.auto_()},
                            {AppThemeMode::light, QStringLiteral("light_mode"), l.light()},
                            {AppThemeMode::dark, QStringLiteral("dark_mode"), l.dark()}};
    for (const Mode& mode : modes) {
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(12, 0, 12, 0);
        line->setSpacing(8);
        line->addStretch(1);
        line->addWidget(new LeadingIcon(mode.icon));
        QLabel* text = label(mode.text, ui::TextRole::labelLarge);
        // Lets the label become narrower than its text, so the three cards can share a narrow row
        // instead of forcing the page wider.
        text->setMinimumWidth(1);
        line->addWidget(text);
        line->addStretch(1);
        widgets::CommonCardOptions options;
        auto* card = new widgets::CommonCard(content, options, [controller = QPointer(_controller), m = mode.mode] {
            if (controller) {
                controller->setThemeMode(m);
            }
        });
        card->setObjectName(enumName(mode.mode));
        card->setFixedHeight(56);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The two lists grow together and must keep the same order, as refresh() pairs them by
        // index.
        _modeCards << card;
        _cardModes << mode.mode;
        row->addWidget(card, 1);
    }
    column->addLayout(row);
    return section;
}

QWidget* ThemeView::colorSection()
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(ui::spacing::page, 0, ui::spacing::page, 0);
    column->setSpacing(16);
    // The header gets a layout of its own because rebuildColors() replaces it as a whole and has
    // to put the new one back above the grid. The grid itself stays and only its cells change;
    // both are empty until the first refresh().
    _colorHeaderHolder = new QVBoxLayout;
    _colorHeaderHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_colorHeaderHolder);
    _grid = new ColorGrid;
    _grid->setObjectName(QStringLiteral("colors"));
    column->addWidget(_grid);
    return section;
}

QWidget* ThemeView::textScaleSection()
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* enable = new SettingRow([env = _env, controller = QPointer(_controller)] {
        const bool on = env.container->read(providers::themeSettingProvider).textScale.enable;
        return switchRow(env, RowTexts{currentAppLocalizations().textScale(), {}, QStringLiteral("text_fields")}, on,
                         [controller](bool value) {
                             if (controller) {
                                 controller->setTextScaleEnabled(value);
                             }
                         });
    });
    enable->setObjectName(QStringLiteral("textScale"));
    enable->watch(*_env.container, providers::themeSettingProvider,
                  [](const ThemeProps& theme) { return theme.textScale.enable; });
    column->addWidget(enable);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);
    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("scale"));
    // The factors 0.8 to 1.4 become positions 800 to 1400.
    _slider->setRange(static_cast<int>(ThemeController::kMinScale * kSliderUnit),
                      static_cast<int>(ThemeController::kMaxScale * kSliderUnit));
    _slider->setMinimumHeight(32);
    // Connected after setRange(), which lifts the value from 0 to 800 and emits valueChanged; an
    // earlier connection would write 0.8 over the stored scale while the page is being built. A
    // position of 1150 writes 1.15.
    connect(_slider, &QSlider::valueChanged, this,
            [this](int value) { _controller->setTextScale(static_cast<double>(value) / kSliderUnit); });
    row->addWidget(_slider, 1);
    _percent = label(QString(), ui::TextRole::labelLarge);
    _percent->setObjectName(QStringLiteral("percent"));
    // Room for a three-digit percentage is reserved from the start, so the slider keeps its length
    // when the text goes from 99% to 100%.
    _percent->setMinimumWidth(QFontMetrics(_percent->font()).horizontalAdvance(QStringLiteral("140%")) + 4);
    _percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(_percent);
    column->addLayout(row);
    return section;
}

// Builds the swatch for one seed. The empty seed can be tapped like the others, but it returns
// early and gets neither the hold nor the delete badge, since it is no entry of the palette.
QWidget* ThemeView::colorCell(const std::optional<qint64>& cell)
{
    std::optional<QColor> seed;
    if (cell) {
        seed = QColor::fromRgba(static_cast<QRgb>(*cell));
    }
    auto* box =
        new widgets::ColorSchemeBox(seed, _controller->isSelected(cell), [controller = QPointer(_controller), cell] {
            if (controller) {
                controller->tap(cell);
            }
        });
    box->setObjectName(cell ? hexText(*cell) : QStringLiteral("empty"));
    if (!cell) {
        return box;
    }
    new LongPress(box->card(), [controller = QPointer(_controller), cell] {
        if (controller) {
            controller->longPress(cell);
        }
    });
    // The cell has a value here, so an unset mark cannot match it.
    if (_controller->marked() == cell) {
        // The badge is a child of the swatch and goes with it at the next rebuild, after deletion
        // as well as after Cancel.
        auto* remove = new DeleteBadge(box);
        remove->setObjectName(QStringLiteral("deleteColor"));
        _deleteColor = remove;
        remove->setToolTip(currentAppLocalizations().delete_());
        remove->setAccessibleName(currentAppLocalizations().delete_());
        connect(remove, &QAbstractButton::clicked, this, [this] { detached(_controller->deleteMarked(), this); });
    }
    return box;
}

// Builds the colour header and the swatches from the controller's present state. While a colour is
// marked the header offers Cancel alone; otherwise it has the variant button and, away from the
// factory theme, the reset button.
void ThemeView::rebuildColors()
{
    const auto& l = currentAppLocalizations();
    const ThemeProps props = _controller->props();
    if (_colorHeader) {
        _colorHeader->hide();
        // A click on the header's Cancel button leads here while that button is still emitting its
        // signal, so the old header is hidden now and deleted later.
        _colorHeader->deleteLater();
    }
    QList<QWidget*> actions;
    // These point into the widgets being replaced. They are cleared first and set again only if
    // their button is built this time, so null means the button is not on the page.
    _cancelMark = nullptr;
    _resetColors = nullptr;
    _deleteColor = nullptr;
    if (_controller->marked()) {
        auto* cancel = new ui::Button(ui::ButtonKind::filled, l.cancel());
        cancel->setObjectName(QStringLiteral("cancelMark"));
        _cancelMark = cancel;
        connect(cancel, &QPushButton::clicked, _controller, &ThemeController::cancelMark);
        actions << cancel;
    } else {
        auto* variant = new ui::Button(ui::ButtonKind::filled, ThemeController::variantLabel(props.schemeVariant));
        variant->setObjectName(QStringLiteral("variant"));
        connect(variant, &QPushButton::clicked, this, [this] { detached(_controller->chooseVariant(), this); });
        actions << variant;
        if (_controller->showsReset()) {
            auto* reset = new ui::IconButton(ui::IconButtonKind::standard,
                                             assets::icon(QStringLiteral("restart_alt"), ui::Theme::app().onSurface()));
            reset->setObjectName(QStringLiteral("reset"));
            _resetColors = reset;
            connect(reset, &QAbstractButton::clicked, this, [this] { detached(_controller->reset(), this); });
            actions << reset;
        }
    }
    _colorActions = actions;
    _colorHeader = new widgets::InfoHeader({l.themeColor(), QStringLiteral("palette")}, actions, QMargins());
    _colorHeaderHolder->addWidget(_colorHeader);

    QList<QWidget*> cells;
    for (const std::optional<qint64>& cell : _controller->cells()) {
        cells << colorCell(cell);
    }
    if (_controller->showsAddCell()) {
        // A card of the swatches' shape with the sign alone: a filled button at the cell's size weighed more than
        // the colours beside it.
        auto* sign = new QLabel;
        sign->setAlignment(Qt::AlignCenter);
        sign->setPixmap(assets::iconPixmap(QStringLiteral("add"), ui::Theme::app().primary(), 28, devicePixelRatioF()));
        widgets::CommonCardOptions options;
        options.padding = QMargins(widgets::ColorSchemeBox::kPreviewPadding, widgets::ColorSchemeBox::kPreviewPadding,
                                   widgets::ColorSchemeBox::kPreviewPadding, widgets::ColorSchemeBox::kPreviewPadding);
        auto* add = new widgets::CommonCard(sign, options, [this] { detached(_controller->addColor(), this); });
        add->setObjectName(QStringLiteral("addColor"));
        add->setToolTip(l.add());
        add->setAccessibleName(l.add());
        cells << add;
    }
    _grid->setCells(cells);
}

widgets::ColorSchemeBox* ThemeView::colorBox(const std::optional<qint64>& seed) const
{
    // The grid's cells follow the controller's, the add card after them.
    const qsizetype index = _controller->cells().indexOf(seed);
    // value() gives null for an index beyond the grid's cells, so an unknown seed and a missing
    // cell both end as null.
    return index >= 0 ? qobject_cast<widgets::ColorSchemeBox*>(_grid->cells().value(index)) : nullptr;
}

// Runs on each changed(). The cards, slider and percentage are simply set again; the costly colour
// part is rebuilt only when its key differs.
void ThemeView::refresh()
{
    const ThemeProps props = _controller->props();
    for (qsizetype i = 0; i < _modeCards.size(); ++i) {
        _modeCards[i]->setSelected(_cardModes[i] == props.themeMode);
    }

    // Dragging the slider writes the record at each step, and without this key each step would
    // recreate all swatches. State newly shown by rebuildColors() has to join the key, or the page
    // keeps the old picture. The parts are the cells, the highlight, the mark, the variant and the
    // reset button: a palette of 0xFF1976D2 alone, selected and unmarked, begins
    // "-,4279858898,h4279858898,m-".
    QStringList key;
    for (const auto& cell : _controller->cells()) {
        key << (cell ? QString::number(*cell) : QStringLiteral("-"));
    }
    const std::optional<qint64> highlight = _controller->highlight();
    const std::optional<qint64> marked = _controller->marked();
    key << QStringLiteral("h%1").arg(highlight ? QString::number(*highlight) : QStringLiteral("-"))
        << QStringLiteral("m%1").arg(marked ? QString::number(*marked) : QStringLiteral("-"))
        << enumName(props.schemeVariant) << QString::number(_controller->showsReset());
    const QString colorKey = key.join(QLatin1Char(','));
    if (colorKey != _colorKey) {
        _colorKey = colorKey;
        rebuildColors();
    }

    // setValue() would otherwise emit valueChanged, and the rounded position would be written back
    // to the record as if the user had moved the slider.
    const QSignalBlocker block(_slider);
    // Rounded, not cut: 1.001 * 1000 comes out just below 1001 in binary floating point, and a
    // plain cast would move the slider back to 1000.
    _slider->setValue(static_cast<int>(std::lround(props.textScale.scale * kSliderUnit)));
    _slider->setEnabled(props.textScale.enable);
    _percent->setText(ThemeController::percentText(props.textScale.scale));
}

// Passing no dialogs makes the page use the real ones of env's global state, if it has one.
QWidget* themeView(const PageEnv& env, QWidget* parent) { return new ThemeView(env, std::nullopt, parent); }

} // namespace korvel::settings
