/*
 * Frames a page with an app bar, a loading line, a row of keyword chips, a body that can be held
 * to a maximum width and a floating button. ScaffoldState holds the search, loading, keyword and
 * button state and signals changes; CommonScaffold listens and updates the matching part. A search
 * swaps the whole bar and opens a back layer, whose exit ends the search through the state. The
 * loading line and the floating button lie outside the layouts and are placed by hand. An event
 * filter over the body's widgets reports wheel scrolling and content added later.
 */
#include "widgets/page_scaffold.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/route.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "widgets/chip.h"
#include "widgets/list_item.h"
#include "widgets/page_scope.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace korvel::widgets {
namespace {

constexpr int kTrailingGap = 8;
constexpr int kKeywordPadding = 16;
constexpr int kKeywordSpacing = 8;
constexpr int kFabMargin = 16;
constexpr int kIconSize = 24;

// The fixed width matters beyond the looks: a plain widget has no useful size hint, and fillAppBar
// measures a gap by its equal minimum and maximum.
QWidget* gap(int width)
{
    auto* blank = new QWidget;
    blank->setFixedWidth(width);
    blank->setObjectName(QStringLiteral("gap"));
    return blank;
}

// The button has no parent yet; whoever calls places it in a layout or sets one. The icon is
// tinted here, so another colour needs a new button.
ui::IconButton* iconButton(const QString& icon, const QColor& color, const QString& name)
{
    auto* button = new ui::IconButton(ui::IconButtonKind::standard, assets::icon(icon, color));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setObjectName(name);
    return button;
}

// A row that wraps its children onto further runs, spacing 8 both ways.
class WrapRow : public QWidget {
public:
    explicit WrapRow(QWidget* parent) : QWidget(parent) {}

    bool hasHeightForWidth() const override { return true; }
    // Measures with the same routine that places the children, so the height asked for and the
    // runs laid out agree.
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return {width(), heightForWidth(std::max(width(), 1))}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(width(), 1))}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange(width(), true);
    }
    // A child added or removed can change the number of runs, so the surrounding layout is told to
    // ask for the height again.
    void childEvent(QChildEvent* event) override
    {
        QWidget::childEvent(event);
        updateGeometry();
    }

private:
    // Returns the height needed for the width, and moves the children only when place is set. With
    // margins of 16 and a width of 200 the limit is 184: children 80, 60 and 50 wide start at 16
    // and 104, and the third would end at 222, so it wraps. If all are 32 high, the second run
    // starts at 56 and the result is 56 + 32 + 16 = 104.
    int arrange(int width, bool place) const
    {
        const QMargins m = contentsMargins();
        const int right = width - m.right();
        int x = m.left();
        int y = m.top();
        int line = 0;
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // isHidden is true just for children hidden themselves, so the measure also works
            // while the row is not on screen.
            if (child->isHidden()) {
                continue;
            }
            const QSize hint = child->sizeHint();
            // The first child of a run is never wrapped; one wider than the row would otherwise
            // leave an empty run above it.
            if (x > m.left() && x + hint.width() > right) {
                x = m.left();
                y += line + kKeywordSpacing;
                line = 0;
            }
            if (place) {
                child->setGeometry(x, y, hint.width(), hint.height());
            }
            x += hint.width() + kKeywordSpacing;
            line = std::max(line, hint.height());
        }
        return y + line + m.bottom();
    }
};

} // namespace

QAbstractButton* appBarIconButton(const QString& icon, const QColor& color, const QString& name)
{
    return iconButton(icon, color, name);
}

namespace {

// Caps its scroll area at the content's height while the window is wide; see hugContentWhenWide.
class ContentHug : public QObject {
public:
    // Belongs to the scroll area and goes with it. The content's own events are watched if it is
    // already set here, so the scroll area needs its widget before hugContentWhenWide is called.
    explicit ContentHug(QScrollArea* scroll) : QObject(scroll), _scroll(scroll)
    {
        scroll->installEventFilter(this);
        if (scroll->widget()) {
            scroll->widget()->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) {
            // After the content's layout has settled, not inside it.
            QTimer::singleShot(0, this, [this] { apply(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Caps the height at the larger of the content's natural and minimum height plus the frame on
    // both sides: 300 natural, 320 minimum and a frame of 1 give 322. The mobile view lifts the
    // cap again, so a window that is narrowed after being wide gets the full area back.
    void apply()
    {
        QWidget* content = _scroll->widget();
        if (!content || navigation::isMobileView(_scroll)) {
            _scroll->setMaximumHeight(QWIDGETSIZE_MAX);
            return;
        }
        const int width = _scroll->viewport()->width();
        // Wrapping content is measured at the viewport's width, since its plain size hint may
        // assume another one.
        const int natural =
            content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        const int height = std::max(natural, content->minimumHeight());
        // A content that cannot tell its height keeps the whole area.
        _scroll->setMaximumHeight(height > 0 ? height + 2 * _scroll->frameWidth() : QWIDGETSIZE_MAX);
    }

    QScrollArea* _scroll; // the parent
};

} // namespace

void hugContentWhenWide(QScrollArea* scroll) { new ContentHug(scroll); }

QAbstractButton* backButton(const QString& name, QWidget* parent)
{
    auto* back = iconButton(QStringLiteral("arrow_back"), ui::Theme::of(parent).onSurface(), name);
    back->setParent(parent);
    QObject::connect(back, &QAbstractButton::clicked, back, [back] {
        // The navigator is looked up at the click, because the button may be built before its page
        // is in a route. Without one the click does nothing.
        if (navigation::Navigator* navigator = navigation::Navigator::of(back)) {
            navigator->maybePop();
        }
    });
    return back;
}

// Installs the bar's layout, so the bar must come without one. The order is back button, title,
// actions; the title has the stretch and takes the width the others leave.
AppBarParts fillAppBar(QWidget* bar, const QString& title, const QList<QWidget*>& actions, bool leading,
                       bool centerTitle)
{
    AppBarParts parts;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(0);
    if (leading) {
        parts.back = backButton(QStringLiteral("back"), bar);
        row->addWidget(parts.back);
    }
    row->addSpacing(12);
    QLabel* label = styledLabel(title, ui::TextRole::titleLarge, ui::ColorRole::onSurface, bar);
    label->setObjectName(QStringLiteral("title"));
    parts.title = label;
    label->setAlignment(centerTitle ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(label, 1);
    const QList<QWidget*> trailing = genActions(actions);
    for (QWidget* action : trailing) {
        action->setParent(bar);
        // The scaffold keeps its actions hidden between bars, and a layout gives hidden widgets no
        // room.
        action->show();
        row->addWidget(action);
    }
    if (centerTitle) {
        // A centred title is centred on the bar, not on the room the leading and trailing controls leave: the
        // narrower side gets the difference as blank space.
        const auto extent = [](const QWidget* w) {
            // A fixed width is taken as it is, which covers the gaps; other widgets count with
            // their size hint.
            return w->minimumWidth() == w->maximumWidth() ? w->minimumWidth() : w->sizeHint().width();
        };
        // The spacing of 12 is added by hand, because the loop below counts widgets and a spacer
        // item has none.
        int left = row->contentsMargins().left() + 12;
        for (int i = 0; i < row->count(); ++i) {
            if (QWidget* w = row->itemAt(i)->widget(); w && w != label && !trailing.contains(w)) {
                left += extent(w);
            }
        }
        int right = 0;
        for (const QWidget* w : trailing) {
            right += extent(w);
        }
        // With a back button 40 wide the left side is 4 + 12 + 40 = 56. One action 40 wide and its
        // end gap make 48 on the right, so 8 is added after the actions.
        if (right > left) {
            row->insertSpacing(row->indexOf(label), right - left);
        } else if (left > right) {
            row->addSpacing(left - right);
        }
    }
    return parts;
}

// Two actions give four widgets: action, gap, action, end gap. An empty list still gives the end
// gap.
QList<QWidget*> genActions(const QList<QWidget*>& actions, int space)
{
    QList<QWidget*> out;
    for (int i = 0; i < actions.size(); ++i) {
        if (i > 0) {
            out << gap(space);
        }
        out << actions[i];
    }
    out << gap(kTrailingGap);
    return out;
}

// ---- ScaffoldState --------------------------------------------------------------------------------------------

ScaffoldState::ScaffoldState(std::optional<AppBarSearchState> search, QObject* parent) : QObject(parent)
{
    _appBar.searchState = std::move(search);
}

// A query that is present but empty means searching with nothing typed; an absent one means no
// search. The typed text itself is kept in _searchText.
bool ScaffoldState::isSearching() const { return _appBar.searchState && _appBar.searchState->query.has_value(); }

// Ignored on a page without a search setup. Otherwise it signals even for an equal query, and that
// signal rebuilds the bar.
void ScaffoldState::setQuery(std::optional<QString> query)
{
    if (!_appBar.searchState) {
        return;
    }
    AppBarSearchState search = *_appBar.searchState;
    search.query = std::move(query);
    _appBar.searchState = std::move(search);
    emit appBarChanged();
}

void ScaffoldState::enterSearch()
{
    // A second call during a search is dropped, which spares the field a rebuild while the user
    // types.
    if (_appBar.searchState && !isSearching()) {
        setQuery(QString());
    }
}

// The comparison after the cut ends the round trip with the search field: the field reports its
// text, the signal goes back to the field, and an equal text stops here. Listeners hear of the new
// text before onSearch runs.
void ScaffoldState::setSearchText(const QString& text)
{
    const QString cut = text.left(kSearchMaxLength);
    if (cut == _searchText) {
        return;
    }
    _searchText = cut;
    emit searchTextChanged(_searchText);
    if (_appBar.searchState && _appBar.searchState->onSearch) {
        _appBar.searchState->onSearch(_searchText);
    }
}

// Works in two steps: with text present it empties the text and the search stays open; with none
// it asks the scaffold to close the search.
void ScaffoldState::clearSearch()
{
    if (!_searchText.isEmpty()) {
        _searchText.clear();
        emit searchTextChanged(_searchText);
        if (_appBar.searchState && _appBar.searchState->onSearch) {
            _appBar.searchState->onSearch(QString());
        }
        return;
    }
    emit popLayerRequested();
}

void ScaffoldState::handleExitSearching()
{
    if (!isSearching()) {
        return;
    }
    // The filter is reset first and the query last. Listeners and onSearch thus get the empty text
    // while the search still counts as active, and the bar is rebuilt once at the end.
    _searchText.clear();
    emit searchTextChanged(_searchText);
    if (_appBar.searchState->onSearch) {
        _appBar.searchState->onSearch(QString());
    }
    setQuery(std::nullopt);
}

void ScaffoldState::setSearchSetup(const std::optional<AppBarSearchState>& search)
{
    // An equal setup sends no signal, so a page can pass its setup repeatedly without the bar
    // being rebuilt.
    if (search == _appBar.searchState) {
        return;
    }
    _appBar = AppBarState{{}, search};
    emit appBarChanged();
}

void ScaffoldState::setLoading(bool loading)
{
    if (loading != _loading) {
        _loading = loading;
        emit loadingChanged(_loading);
    }
}

void ScaffoldState::onUserScroll(ScrollDirection direction)
{
    // Idle says nothing about a direction and leaves the button as it is. Forward extends it,
    // reverse collapses it, and the signal is sent on a real change.
    if (direction == ScrollDirection::idle) {
        return;
    }
    const bool extended = direction == ScrollDirection::forward;
    if (extended != _fabExtended) {
        _fabExtended = extended;
        emit fabExtendedChanged(_fabExtended);
    }
}

void ScaffoldState::addKeyword(const QString& keyword)
{
    // Keywords are unique, and a repeated one sends no signal, so the chips are not rebuilt.
    if (_keywords.contains(keyword)) {
        return;
    }
    _keywords = QStringList(_keywords) << keyword;
    emit keywordsChanged(_keywords);
}

void ScaffoldState::deleteKeyword(const QString& keyword)
{
    if (!_keywords.contains(keyword)) {
        return;
    }
    QStringList next = _keywords;
    next.removeAll(keyword);
    _keywords = next;
    emit keywordsChanged(_keywords);
}

// ---- CommonScaffold -------------------------------------------------------------------------------------------

CommonScaffold::CommonScaffold(CommonScaffoldProps props, QWidget* parent)
    : QWidget(parent),
      _props(std::move(props)),
      _state(new ScaffoldState(_props.searchState, this)),
      _appBarArea(new QWidget(this)),
      _loadingBar(new ui::LinearProgress(_appBarArea)),
      _keywordRow(new WrapRow(this))
{
    // The rest of the constructor and the later clamping use the body without checking it for
    // null.
    KORVEL_ASSERT(_props.body, _props.body = new QWidget);
    // No signal is connected yet, so the loading line's visibility is set by hand below.
    _state->setLoading(_props.loading);
    _appBarArea->setFixedHeight(kAppBarHeight);
    _loadingBar->setValue(std::nullopt);
    _loadingBar->setVisible(_state->loading());
    _keywordRow->setContentsMargins(kKeywordPadding, kKeywordPadding, kKeywordPadding, kKeywordPadding);
    _keywordRow->hide();
    // The column's side margins must not hold the window wide when it narrows: an explicit minimum stands in for
    // the one the margins would add.
    _appBarArea->setMinimumWidth(1);
    _keywordRow->setMinimumWidth(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_appBarArea);
    layout->addWidget(_keywordRow);
    _props.body->setParent(this);
    _bodyRow = new QHBoxLayout;
    _bodyRow->setContentsMargins(0, 0, 0, 0);
    // The body takes the width first; past its maximum the two stretches share what is left.
    _bodyRow->addStretch(0);
    _bodyRow->addWidget(_props.body, 1);
    _bodyRow->addStretch(0);
    layout->addLayout(_bodyRow, 1);

    auto* barLayout = new QVBoxLayout(_appBarArea);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    // A page with its own bar keeps it for good: rebuildAppBar then places the overlays and builds
    // nothing.
    if (_props.appBar) {
        _props.appBar->setParent(_appBarArea);
        barLayout->addWidget(_props.appBar, 0, Qt::AlignBottom);
    }
    // The actions wait hidden until a bar takes them in. Left visible, they would appear in the
    // area's corner, as no layout holds them yet.
    for (QWidget* action : _props.actions) {
        action->setParent(_appBarArea);
        action->hide();
    }
    _ownActions = _props.actions;
    if (_props.floatingActionButton) {
        _props.floatingActionButton->setParent(this);
        _props.floatingActionButton->setProperty("extended", _state->fabExtended());
        _props.floatingActionButton->raise();
    }

    connect(_state, &ScaffoldState::appBarChanged, this, &CommonScaffold::rebuildAppBar);
    connect(_state, &ScaffoldState::loadingChanged, this, [this](bool on) {
        _loadingBar->setVisible(on);
        placeOverlays();
    });
    connect(_state, &ScaffoldState::keywordsChanged, this, &CommonScaffold::rebuildKeywords);
    connect(_state, &ScaffoldState::popLayerRequested, this, &CommonScaffold::popLayer);
    connect(_state, &ScaffoldState::searchTextChanged, this, [this](const QString& text) {
        // Text that came from the field itself is not written back, as setText would move the
        // cursor to the end.
        if (_searchField && _searchField->text() != text) {
            _searchField->setText(text);
        }
    });
    connect(_state, &ScaffoldState::fabExtendedChanged, this, [this](bool extended) {
        if (_props.floatingActionButton) {
            _props.floatingActionButton->setProperty("extended", extended);
            _props.floatingActionButton->update();
        }
    });
    // The bar's colours are fixed when it is built, so a new theme needs a new bar.
    connect(&ui::Theme::app(), &ui::Theme::changed, this, &CommonScaffold::rebuildAppBar);
    watchScrolling(_props.body);
    rebuildAppBar();
}

CommonScaffold::~CommonScaffold() = default;

// The search starts at the parent, so passing a scaffold gives the one around it, not itself. The
// nearest enclosing one wins.
CommonScaffold* CommonScaffold::of(const QWidget* widget)
{
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* scaffold = qobject_cast<CommonScaffold*>(w)) {
            return scaffold;
        }
    }
    return nullptr;
}

void CommonScaffold::setTitle(const QString& title)
{
    _props.title = title;
    rebuildAppBar();
}

// Takes over the new actions and discards the old ones, so the new list must not repeat a widget
// from the old. The title bar shows them at once; during a search they stay hidden until it ends.
void CommonScaffold::setActions(const QList<QWidget*>& actions)
{
    // An old action may be the one whose click asked for new ones.
    for (QWidget* action : _ownActions) {
        action->hide();
        action->deleteLater();
    }
    _ownActions = actions;
    for (QWidget* action : _ownActions) {
        action->setParent(_appBarArea);
        action->hide();
    }
    rebuildAppBar();
}

// Replaces the whole bar according to the state, with either the search field or the title and
// actions. It runs on search changes, theme changes, new titles or actions and the first show. The
// order matters: the page's actions move out of the old bar before it is discarded, since a bar
// deletes its children.
void CommonScaffold::rebuildAppBar()
{
    if (_props.appBar) {
        placeOverlays();
        return;
    }
    // The page's actions outlive the bar they sit in.
    for (QWidget* action : _ownActions) {
        action->setParent(_appBarArea);
        action->hide();
    }
    const bool searching = _state->isSearching();
    if (!searching) {
        // Leaving by any way but Back: the layer's entry goes quietly.
        dropSearchLayer();
    }
    // This may run inside a click of the old bar: it goes on a later turn.
    if (_builtBar) {
        _builtBar->hide();
        _appBarArea->layout()->removeWidget(_builtBar);
        _builtBar->deleteLater();
    }
    // These pointed into the old bar. The handler of searchTextChanged checks _searchField, so it
    // must not see a stale one.
    _searchField = nullptr;
    _bar = {};
    _searchButton = nullptr;
    _searchClose = nullptr;

    const ui::Theme& theme = ui::Theme::of(this);
    _builtBar = new QWidget(_appBarArea);
    _builtBar->setObjectName(searching ? QStringLiteral("searchBar") : QStringLiteral("appBar"));
    _builtBar->setAutoFillBackground(true);
    QPalette palette = _builtBar->palette();
    const QColor background = searching ? QColor::fromRgba(theme.isDark() ? kSearchDark : kSearchLight)
                                        : _props.backgroundColor.value_or(theme.surface());
    palette.setColor(QPalette::Window, background);
    _builtBar->setPalette(palette);
    if (searching) {
        auto* row = new QHBoxLayout(_builtBar);
        row->setContentsMargins(4, 0, 0, 0);
        row->setSpacing(0);
        // The quiet ink of the theme, not the plain grey: that reads at 2.7:1 on the white bar.
        const QColor quiet = theme.onSurfaceVariant();
        auto* back = iconButton(QStringLiteral("arrow_back"), quiet, QStringLiteral("searchBack"));
        connect(back, &QAbstractButton::clicked, this, &CommonScaffold::popLayer);
        row->addWidget(back);
        row->addSpacing(12);
        _searchField = new QLineEdit(_builtBar);
        _searchField->setObjectName(QStringLiteral("searchField"));
        _searchField->setFrame(false);
        _searchField->setProperty("korvelBare", true);
        // The same limit as in setSearchText, so field and state cannot disagree over a long text.
        _searchField->setMaxLength(ScaffoldState::kSearchMaxLength);
        _searchField->setPlaceholderText(l10n::currentAppLocalizations().search());
        _searchField->setFont(theme.font(ui::TextRole::titleLarge));
        QPalette fieldPalette = _searchField->palette();
        fieldPalette.setColor(QPalette::Base, Qt::transparent);
        fieldPalette.setColor(QPalette::Text, theme.isDark() ? QColor(Qt::white) : QColor(Qt::black));
        fieldPalette.setColor(QPalette::PlaceholderText, quiet);
        _searchField->setPalette(fieldPalette);
        // A bar rebuilt during a search gets its text back. It is set before the connection is
        // made, so it is not reported as typing.
        _searchField->setText(_state->searchText());
        connect(_searchField, &QLineEdit::textChanged, _state, &ScaffoldState::setSearchText);
        row->addWidget(_searchField, 1);
        auto* close = iconButton(QStringLiteral("close"), quiet, QStringLiteral("searchClose"));
        _searchClose = close;
        connect(close, &QAbstractButton::clicked, _state, &ScaffoldState::clearSearch);
        for (QWidget* action : genActions({close})) {
            row->addWidget(action);
        }
        // Does nothing if the layer is already open, as when a theme change rebuilds the bar
        // during a search.
        openSearchLayer();
        _searchField->setFocus();
    } else {
        const navigation::Route* route = navigation::Route::of(this);
        const navigation::Navigator* navigator = route ? route->navigator() : nullptr;
        // The back button appears when the page's route is not the first of its navigator. Before
        // the page is in a route there is none.
        const bool canPop = navigator && !navigator->routes().empty() && navigator->routes().front() != route;
        QList<QWidget*> actions;
        const auto& search = _state->appBarState().searchState;
        if (search && search->autoAddSearch) {
            auto* button = iconButton(QStringLiteral("search"), theme.onSurfaceVariant(), QStringLiteral("search"));
            connect(button, &QAbstractButton::clicked, _state, &ScaffoldState::enterSearch);
            _searchButton = button;
            actions << button;
        }
        // The search button, when wanted, comes before the page's own actions.
        actions << _ownActions;
        _bar = fillAppBar(_builtBar, _props.title.value_or(QString()), actions, canPop, false);
    }
    _appBarArea->layout()->addWidget(_builtBar);
    _builtBar->show();
    placeOverlays();
}

void CommonScaffold::rebuildKeywords()
{
    qDeleteAll(_keywordRow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    _keywordChips.clear();
    const QStringList& keywords = _state->keywords();
    for (const QString& keyword : keywords) {
        // The chip's callback holds the state through a QPointer, which turns null when the state
        // is destroyed.
        ui::Chip* chip = commonChip(
            keyword,
            [state = QPointer<ScaffoldState>(_state), keyword] {
                if (state) {
                    state->deleteKeyword(keyword);
                }
            },
            ChipType::delete_, {}, {}, _keywordRow);
        chip->setObjectName(keyword);
        chip->show();
        _keywordChips.append(chip);
    }
    // Hidden without keywords, so the row's padding takes no height.
    _keywordRow->setVisible(!keywords.isEmpty());
    _keywordRow->updateGeometry();
    if (_props.onKeywordsUpdate) {
        _props.onKeywordsUpdate(keywords);
    }
}

void CommonScaffold::openSearchLayer()
{
    if (_searchLayer) {
        return;
    }
    // Back ends the search before it leaves the page; so does the page turning inactive.
    const int generation = ++_searchGeneration;
    // The callback remembers the generation it was made in. If the layer opened as 1 and was
    // dropped, the counter stands at 2 and a late exit of that layer is ignored.
    _searchLayer = new BackLayerScope(this, [this, generation] {
        if (generation != _searchGeneration) {
            return;
        }
        // Ending the search rebuilds the bar, which calls dropSearchLayer while the scope's own
        // callback is still running. The flag makes that call defer the deletion.
        _inSearchLayerExit = true;
        _state->handleExitSearching();
        _inSearchLayerExit = false;
        dropSearchLayer();
    });
}

void CommonScaffold::dropSearchLayer()
{
    if (!_searchLayer) {
        return;
    }
    // Raised before the scope goes, so an exit callback set off by its removal finds another
    // generation and does not end the search a second time.
    ++_searchGeneration;
    // Inside the layer's own exit the scope is still on the stack: it goes on a later turn.
    if (_inSearchLayerExit) {
        _searchLayer->deleteLater();
    } else {
        delete _searchLayer;
    }
    _searchLayer = nullptr;
}

// Serves the search bar's back arrow and, through popLayerRequested, its close button on an empty
// field. Without an entry or a navigator the search is ended directly.
void CommonScaffold::popLayer()
{
    // With the search's entry on the route, the pop only removes the entry, which ends the search.
    navigation::Navigator* navigator = navigation::Navigator::of(this);
    if (_searchLayer && _searchLayer->hasEntry() && navigator) {
        navigator->pop();
        return;
    }
    _state->handleExitSearching();
}

void CommonScaffold::placeOverlays()
{
    // The loading line sits on the lower edge of the bar area. Raising it matters after a rebuild,
    // since a new bar is stacked above its older siblings.
    const int barHeight = _loadingBar->sizeHint().height();
    _loadingBar->setGeometry(0, kAppBarHeight - barHeight, _appBarArea->width(), barHeight);
    _loadingBar->raise();
    if (QWidget* fab = _props.floatingActionButton) {
        const QSize size = fab->sizeHint();
        // Beside a wide window the button keeps to the corner of the content's column, not the window's far one.
        const int right = _props.maxContentWidth && width() > *_props.maxContentWidth
                              ? (width() + *_props.maxContentWidth) / 2
                              : width();
        // In a window 1200 wide with content of at most 800 the column ends at (1200 + 800) / 2 =
        // 1000, so a button 56 wide starts at 1000 - 16 - 56 = 928.
        fab->setGeometry(right - kFabMargin - size.width(), height() - kFabMargin - size.height(), size.width(),
                         size.height());
        fab->raise();
    }
}

// Holds the content to the maximum width. Scroll areas keep the full width and have their inner
// widget narrowed and centred, so the wheel also works beside the column; a body without such an
// area is narrowed itself.
void CommonScaffold::clampContent()
{
    // Cleared ahead of the early return, so children added later can queue another pass.
    _clampQueued = false;
    if (!_props.maxContentWidth) {
        return;
    }
    const int most = *_props.maxContentWidth;
    QList<QScrollArea*> outermost;
    // Areas nested in another scrolling widget are left alone, as the outer one already sets their
    // width. Lists and text views count as scrolling widgets here too.
    const auto isOutermost = [this](const QWidget* area) {
        for (const QWidget* up = area->parentWidget(); up && up != _props.body; up = up->parentWidget()) {
            if (qobject_cast<const QAbstractScrollArea*>(up)) {
                return false;
            }
        }
        return true;
    };
    if (auto* own = qobject_cast<QScrollArea*>(_props.body)) {
        outermost << own;
    }
    for (QScrollArea* area : _props.body->findChildren<QScrollArea*>()) {
        if (isOutermost(area)) {
            outermost << area;
        }
    }
    // An area that does not resize its widget, or has none, offers nothing to narrow.
    const auto clampable = [](const QScrollArea* area) { return area->widgetResizable() && area->widget(); };
    const bool scrolls = std::any_of(outermost.begin(), outermost.end(), clampable);
    for (QScrollArea* area : outermost) {
        if (!clampable(area)) {
            continue;
        }
        // Only ever narrower: a page may hold its content to less.
        if (area->widget()->maximumWidth() > most) {
            area->widget()->setMaximumWidth(most);
        }
        area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    // The bar's title and the keywords line up with the content's column.
    const int column = std::max(0, (width() - most) / 2);
    // The stretches on both sides of the body then centre it.
    if (!scrolls && _props.body->maximumWidth() > most) {
        _props.body->setMaximumWidth(most);
    }
    // In a window 1200 wide with a maximum of 800 the margin is 200, and the keywords start at
    // 216. In a narrower window it falls to 0. The comparison spares the layout a new pass when
    // the column has not moved.
    if (_appBarArea->layout()->contentsMargins().left() != column) {
        _appBarArea->layout()->setContentsMargins(column, 0, column, 0);
        _keywordRow->setContentsMargins(column + kKeywordPadding, kKeywordPadding, column + kKeywordPadding,
                                        kKeywordPadding);
    }
}

void CommonScaffold::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only now is the page in its route, which decides the back button.
    if (!_shownOnce) {
        _shownOnce = true;
        rebuildAppBar();
    }
}

void CommonScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The column and the overlays depend on the width, and no layout moves the overlays.
    clampContent();
    placeOverlays();
}

void CommonScaffold::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // Covers the whole page, including the strips beside a narrowed body.
    painter.fillRect(rect(), _props.backgroundColor.value_or(ui::Theme::of(this).surface()));
}

// Watches each widget of the tree separately, because a wheel event goes to the innermost one
// first. Visiting a widget again does no harm: Qt keeps a single entry per filter object.
void CommonScaffold::watchScrolling(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        if (child->isWidgetType()) {
            watchScrolling(child);
        }
    }
}

bool CommonScaffold::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        // The child may still be under construction here, so nothing beyond its being a widget is
        // asked. Children it gets later are announced to the filter in turn.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) {
            watchScrolling(child);
            // A page that builds its content later (a list after its load) is clamped once it is there.
            if (!_clampQueued) {
                // A batch of new children leads to one pass, run after the current code has
                // finished building them.
                _clampQueued = true;
                QTimer::singleShot(0, this, &CommonScaffold::clampContent);
            }
        }
    } else if (event->type() == QEvent::Wheel) {
        // Only the user's scrolling: towards the end collapses the button, towards the start extends it.
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // A wheel step of -120 means reverse and collapses the button; a purely sideways step has
        // 0 here and changes nothing. The event goes on to its widget either way.
        _state->onUserScroll(dy < 0   ? ScaffoldState::ScrollDirection::reverse
                             : dy > 0 ? ScaffoldState::ScrollDirection::forward
                                      : ScaffoldState::ScrollDirection::idle);
    }
    return QWidget::eventFilter(watched, event);
}

BaseScaffold::BaseScaffold(const QString& title, QWidget* body, const QList<QWidget*>& actions, QWidget* parent)
    : CommonScaffold(
        [&] {
            // Filled inside the base's initialiser, since CommonScaffold needs its props before
            // this class exists. What is not set here, such as search and floating button, keeps
            // its default.
            CommonScaffoldProps props;
            props.title = title;
            props.actions = actions;
            props.body = body;
            props.loading = false;
            return props;
        }(),
        parent)
{
}

} // namespace korvel::widgets
