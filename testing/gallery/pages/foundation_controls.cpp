// Every control of the foundation in each of its states: enabled, hovered, pressed, focused and disabled, and the
// toggles also selected.

#include "gallery.h"

#include "assets/assets.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/progress.h"
#include "ui/switch.h"
#include "ui/text_field.h"

#include <QCheckBox>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <functional>

namespace korvel::gallery {
namespace {

// Lays out controls so that their states can be compared in a still picture. ControlsPage keeps a
// grid with a row per control and a column per entry of kStates; row() makes a fresh widget for
// each state it shows, and putInState() brings that widget into the state. A page is built in a
// fixed order: construct it, add rows, then call finish() once for the scroll area that takes the
// content over. focusOnlyIn() between rows decides whether the next ones fill their focused cell.
// buttonsPage and selectionPage work this way, while inputPage places text fields and progress
// indicators on a grid of its own.
enum class State { enabled, hovered, pressed, focused, disabled };

// The order here is the order of the columns: entry i goes to grid column i + 1, as column 0 holds
// the row names. The headings and the cells both read this list, which keeps them in line.
const QList<std::pair<State, QString>> kStates = {{State::enabled, QStringLiteral("enabled")},
                                                  {State::hovered, QStringLiteral("hovered")},
                                                  {State::pressed, QStringLiteral("pressed")},
                                                  {State::focused, QStringLiteral("focused")},
                                                  {State::disabled, QStringLiteral("disabled")}};

// Puts a control into a state as far as a still picture can show it: hover through the under-mouse flag, press
// through the button's down flag, focus on the one widget that holds it once the page is shown.
void putInState(PageContext& ctx, QWidget* w, State state)
{
    switch (state) {
    case State::hovered:
        w->setAttribute(Qt::WA_UnderMouse, true);
        break;
    case State::pressed:
        w->setAttribute(Qt::WA_UnderMouse, true);
        // A widget that is not a QAbstractButton, such as the QSlider, has no down flag to set, so
        // its pressed cell gets just the under-mouse flag.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setDown(true);
        }
        break;
    case State::focused:
        w->setFocusPolicy(Qt::StrongFocus);
        // Offscreen windows are not active on their own, and an inactive window takes no focus; the window then
        // marks the focus as reached by keyboard, as a Tab press does.
        ctx.afterShow([w] {
            // The window has to be looked up in here: row() calls putInState() before the widget
            // joins the grid, and at that moment a parentless widget would return itself as its
            // window. Activation comes before the focus request for the reason given above.
            QApplication::setActiveWindow(w->window());
            w->setFocus(Qt::TabFocusReason);
            w->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        });
        break;
    case State::disabled:
        w->setEnabled(false);
        break;
    case State::enabled:
        break;
    }
}

class ControlsPage {
public:
    explicit ControlsPage(PageContext& ctx) : _ctx(ctx)
    {
        // Has no parent until finish() passes it to the scroll area, so a page that is started
        // also has to be finished.
        _content = new QWidget;
        _grid = new QGridLayout(_content);
        _grid->setContentsMargins(16, 16, 16, 16);
        _grid->setHorizontalSpacing(12);
        _grid->setVerticalSpacing(10);
        for (int i = 0; i < kStates.size(); ++i) {
            auto* head = new QLabel(kStates[i].second);
            head->setFont(ctx.theme().font(ui::TextRole::labelSmall));
            _grid->addWidget(head, 0, i + 1, Qt::AlignHCenter);
        }
    }

    // One row: the control made once per state.
    void row(const QString& name, const std::function<QWidget*()>& make, bool focusable = true)
    {
        // The headings occupy row 0, so the first call gets row 1. The number is taken once,
        // before the label is added, because adding the label already raises the count.
        const int r = _grid->rowCount();
        auto* label = new QLabel(name);
        label->setFont(_ctx.theme().font(ui::TextRole::labelMedium));
        _grid->addWidget(label, r, 0);
        for (int i = 0; i < kStates.size(); ++i) {
            // Skipping leaves the cell empty rather than moving the later states to the left,
            // since the column comes from i.
            if (kStates[i].first == State::focused && (!focusable || _focusTaken)) {
                continue;
            }
            // A widget can sit in one cell and be in one state, so the factory runs again for each
            // column. It has to return a new, unowned widget; the grid gives it its parent.
            QWidget* w = make();
            putInState(_ctx, w, kStates[i].first);
            _grid->addWidget(w, r, i + 1, Qt::AlignCenter);
        }
    }

    QWidget* finish()
    {
        // The first row past the last used one takes the spare height, which packs the controls at
        // the top. This row counts as existing afterwards, so rows added later would land below
        // the stretch.
        _grid->setRowStretch(_grid->rowCount(), 1);
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(_content);
        return scroll;
    }

    // Only one widget can hold the focus: the rows that show it take turns by page.
    void focusOnlyIn(bool taken) { _focusTaken = taken; }

private:
    PageContext& _ctx;
    QWidget* _content;
    QGridLayout* _grid;
    // While this is true, row() leaves out the focused cell. It starts as false, so a page that
    // does not call focusOnlyIn() first shows the focus in its first row.
    bool _focusTaken = false;
};

QIcon icon(PageContext& ctx, const char* name, QColor color = {})
{
    // A default-constructed QColor is invalid, which is how a caller asks for the theme's
    // onSurfaceVariant.
    return assets::icon(QLatin1String(name), color.isValid() ? color : ctx.theme().onSurfaceVariant());
}

QWidget* buttonsPage(PageContext& ctx)
{
    ControlsPage page(ctx);
    const QList<std::pair<ui::ButtonKind, QString>> kinds = {{ui::ButtonKind::filled, QStringLiteral("Filled")},
                                                             {ui::ButtonKind::tonal, QStringLiteral("Tonal")},
                                                             {ui::ButtonKind::outlined, QStringLiteral("Outlined")},
                                                             {ui::ButtonKind::text, QStringLiteral("Text")}};
    bool first = true;
    for (const auto& [kind, name] : kinds) {
        // The first kind, Filled, gets the focused cell; first is false from the second pass on,
        // so the others go without it.
        page.focusOnlyIn(!first);
        // The init-captures copy the kind and the name into the lambda, as C++17 does not let a
        // lambda capture structured bindings by their plain names.
        page.row(name, [kind = kind, name = name] { return new ui::Button(kind, name); });
        first = false;
    }
    page.focusOnlyIn(true);
    page.row(QStringLiteral("With icon"), [&ctx] {
        return new ui::Button(ui::ButtonKind::filled, icon(ctx, "add", ctx.theme().onPrimary()), QStringLiteral("Add"));
    });
    page.row(QStringLiteral("FAB"), [&ctx] {
        return new ui::Button(ui::ButtonKind::fab, icon(ctx, "bolt", ctx.theme().onPrimaryContainer()), QString());
    });
    const QList<std::pair<ui::IconButtonKind, QString>> iconKinds = {
        {ui::IconButtonKind::standard, QStringLiteral("Icon")},
        {ui::IconButtonKind::filled, QStringLiteral("Icon filled")},
        {ui::IconButtonKind::tonal, QStringLiteral("Icon tonal")},
        {ui::IconButtonKind::outlined, QStringLiteral("Icon outlined")}};
    for (const auto& [kind, name] : iconKinds) {
        page.row(name, [&ctx, kind = kind] {
            // The icon is tinted when it is made, so its colour has to be chosen to suit the
            // button's kind here: onPrimary for the filled kind, onSurfaceVariant for the other
            // three.
            const QColor c =
                kind == ui::IconButtonKind::filled ? ctx.theme().onPrimary() : ctx.theme().onSurfaceVariant();
            return new ui::IconButton(kind, icon(ctx, "settings", c));
        });
    }
    return page.finish();
}

QWidget* selectionPage(PageContext& ctx)
{
    ControlsPage page(ctx);
    page.row(QStringLiteral("Switch"), [] { return new ui::Switch; });
    // The plain switch above has used up the page's one focused cell, so the rows from here on
    // leave theirs empty.
    page.focusOnlyIn(true);
    page.row(QStringLiteral("Switch on"), [] {
        auto* s = new ui::Switch;
        s->setChecked(true);
        return s;
    });
    page.row(QStringLiteral("Radio"), [] { return new QRadioButton; });
    page.row(QStringLiteral("Radio on"), [] {
        auto* r = new QRadioButton;
        // Checked while the button still has no parent. Radio buttons under one parent are
        // exclusive in Qt, and checking them after they join the grid would clear the others in
        // the row.
        r->setChecked(true);
        return r;
    });
    page.row(QStringLiteral("Check box"), [] { return new QCheckBox; });
    page.row(QStringLiteral("Check box on"), [] {
        auto* c = new QCheckBox;
        c->setChecked(true);
        return c;
    });
    page.row(QStringLiteral("Assist chip"), [] { return new ui::Chip(ui::ChipKind::assist, QStringLiteral("Help")); });
    page.row(QStringLiteral("Filter chip"), [] {
        auto* c = new ui::Chip(ui::ChipKind::filter, QStringLiteral("Rule"));
        c->setSelected(true);
        return c;
    });
    page.row(QStringLiteral("Input chip"), [] { return new ui::Chip(ui::ChipKind::input, QStringLiteral("HK 01")); });
    page.row(QStringLiteral("Slider"), [] {
        auto* s = new QSlider(Qt::Horizontal);
        s->setRange(0, 100);
        s->setValue(40);
        // A horizontal slider takes whatever width it is given; the fixed width keeps its cells
        // equal.
        s->setFixedWidth(120);
        return s;
    });
    return page.finish();
}

QWidget* inputPage(PageContext& ctx)
{
    auto* content = new QWidget;
    auto* layout = new QGridLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    const int columns = ctx.isMobile() ? 1 : 2;
    int n = 0;
    // Fields with a supporting line stand taller: a row's boxes line up along their tops.
    const auto add = [&](QWidget* w) {
        // Fills the grid row by row from a running count. With two columns the third widget (n =
        // 2) goes to row 1, column 0; with one column n is the row itself. The lambda changes n,
        // so it captures by reference.
        layout->addWidget(w, n / columns, n % columns, Qt::AlignTop);
        ++n;
    };
    auto* empty = new ui::TextField(QStringLiteral("E-mail"));
    empty->setHelperText(QStringLiteral("We never share it"));
    add(empty);
    auto* filled = new ui::TextField(QStringLiteral("Invite code"));
    filled->setText(QStringLiteral("KORVEL2026"));
    filled->setMaxLength(16);
    add(filled);
    auto* focused = new ui::TextField(QStringLiteral("Password"));
    focused->setText(QStringLiteral("secret"));
    focused->lineEdit()->setEchoMode(QLineEdit::Password);
    // Focus put there (a click, a page that opens on it): a Tab would select the whole text, as on Windows.
    ctx.afterShow([focused] { focused->setFocus(Qt::OtherFocusReason); });
    add(focused);
    auto* error = new ui::TextField(QStringLiteral("Port"));
    error->setText(QStringLiteral("99999"));
    error->setErrorText(QStringLiteral("Enter a port from 1 to 65535"));
    add(error);
    // An error too long for one line wraps, and the field grows to hold it.
    auto* longError = new ui::TextField(QStringLiteral("Mixed port"));
    longError->setText(QStringLiteral("80"));
    longError->setErrorText(
        QStringLiteral("Enter a port from 1024 to 65535 that neither the HTTP nor the SOCKS port already uses"));
    add(longError);
    auto* disabled = new ui::TextField(QStringLiteral("Device name"));
    disabled->setText(QStringLiteral("Office PC"));
    disabled->setEnabled(false);
    add(disabled);

    auto* linear = new ui::LinearProgress;
    linear->setValue(0.6);
    add(linear);
    auto* indeterminate = new ui::LinearProgress;
    // An empty optional, as opposed to 0, asks for the indicator without a known value; the
    // spinning circle below does the same.
    indeterminate->setValue(std::nullopt);
    add(indeterminate);
    // The two circles share one host widget so that they count as a single cell in the grid.
    auto* circles = new QWidget;
    auto* row = new QHBoxLayout(circles);
    auto* circular = new ui::CircularProgress;
    circular->setValue(0.3);
    row->addWidget(circular);
    auto* spinning = new ui::CircularProgress;
    spinning->setValue(std::nullopt);
    row->addWidget(spinning);
    row->addStretch();
    add(circles);
    // Nine widgets have been added by now. Two columns end in row 4 and the stretch goes to row 5;
    // one column ends in row 8 and the stretch goes to row 10. Either way it lies below the last
    // widget and takes the spare height.
    layout->setRowStretch(n / columns + 1, 1);
    return content;
}

KORVEL_GALLERY_PAGE("foundation-buttons", "Controls: buttons", buttonsPage);
KORVEL_GALLERY_PAGE("foundation-selection", "Controls: switches, radios, check boxes, chips, slider", selectionPage);
KORVEL_GALLERY_PAGE("foundation-inputs", "Controls: text fields and progress", inputPage);

} // namespace
} // namespace korvel::gallery
