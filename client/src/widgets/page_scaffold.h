#pragma once

// The standard frame of a page: a 56 high app bar (title and actions, or a search field in search mode), a thin
// loading bar over its bottom edge, a row of removable keyword chips above the body, the body, and an optional
// floating button that learns whether the user scrolls towards the end (collapsed) or the start (extended).
// ScaffoldState holds what the frame shows, so its rules run without pixels; CommonScaffold binds to it.

#include "models/app_state.h"
#include "navigation/navigator.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QHBoxLayout;

namespace korvel::ui {
class Chip;
class LinearProgress;
} // namespace korvel::ui

class QScrollArea;

namespace korvel::widgets {

class BackLayerScope;

// The actions with a blank gap `space` wide between neighbours and one 8 wide at the end. Takes ownership of
// actions; the caller places the result.
QList<QWidget*> genActions(const QList<QWidget*>& actions, int space = 4);

// What fillAppBar made: the title, and the back button when leading.
struct AppBarParts {
    QLabel* title = nullptr;
    QAbstractButton* back = nullptr;
};
// Lays out a plain app bar in bar: a back button (Back on the nearest navigator) when leading, the title in the
// large title style, the actions through genActions. Takes ownership of actions.
AppBarParts fillAppBar(QWidget* bar, const QString& title, const QList<QWidget*>& actions, bool leading,
                       bool centerTitle);

// A standard icon button of the app bars, 24 icon in the colour.
QAbstractButton* appBarIconButton(const QString& icon, const QColor& color, const QString& name);
// Beside a wide window a form's scroll area grows only to its content's height, so that the actions laid out under
// it follow the form instead of the window's bottom edge; in the mobile view it takes all the height it is given.
// The layout that holds it keeps a stretch after the actions for the height left over.
void hugContentWhenWide(QScrollArea* scroll);

// The one back button: the app bars' arrow, named name, that pops the nearest navigator of the button.
QAbstractButton* backButton(const QString& name = QStringLiteral("back"), QWidget* parent = nullptr);

class ScaffoldState : public QObject {
    Q_OBJECT

public:
    static constexpr int kSearchMaxLength = 256;

    explicit ScaffoldState(std::optional<AppBarSearchState> search = std::nullopt, QObject* parent = nullptr);

    const AppBarState& appBarState() const { return _appBar; }
    // Searching while the query is not none (the empty text counts).
    bool isSearching() const;
    // The search button: query becomes "".
    void enterSearch();
    // What the search field holds, cut to 256 characters; a change reports it to onSearch.
    const QString& searchText() const { return _searchText; }
    void setSearchText(const QString& text);
    // The close button: clears a field with text (reporting ""), else asks to pop the search layer.
    void clearSearch();
    // Clears the field, reports "" and leaves search mode; nothing when not searching.
    void handleExitSearching();
    // The page's setup: when it differs by value, a running search ends without clearing the field.
    void setSearchSetup(const std::optional<AppBarSearchState>& search);

    bool loading() const { return _loading; }
    void setLoading(bool loading);

    // The floating button's extended flag: false while scrolling towards the end, true towards the start.
    bool fabExtended() const { return _fabExtended; }
    enum class ScrollDirection { idle, forward, reverse };
    void onUserScroll(ScrollDirection direction);

    const QStringList& keywords() const { return _keywords; }
    // Appends the keyword unless it is there already (then nothing changes and nobody hears of it).
    void addKeyword(const QString& keyword);
    void deleteKeyword(const QString& keyword);

signals:
    void appBarChanged();
    void searchTextChanged(const QString& text);
    // The search field's close button on an empty field, or its back arrow: Back, which ends the search layer.
    void popLayerRequested();
    void loadingChanged(bool loading);
    void fabExtendedChanged(bool extended);
    void keywordsChanged(const QStringList& keywords);

private:
    void setQuery(std::optional<QString> query);

    AppBarState _appBar;
    QString _searchText;
    bool _loading = false;
    bool _fabExtended = false;
    QStringList _keywords;
};

// The readable width of a page's content on a desktop window.
inline constexpr int kReadableWidth = 840;

struct CommonScaffoldProps {
    // A complete app bar of the page; the built one (title, actions, search) is then not used.
    QWidget* appBar = nullptr;
    QWidget* body = nullptr; // required
    std::optional<QColor> backgroundColor;
    // Required without an app bar.
    std::optional<QString> title;
    bool loading = false;
    QList<QWidget*> actions;
    QWidget* floatingActionButton = nullptr;
    std::optional<AppBarSearchState> searchState;
    // Hears the keyword list after every change of the row.
    std::function<void(const QStringList&)> onKeywordsUpdate;
    // The body keeps clear of an on-screen keyboard; none on this platform, so only carried.
    std::optional<bool> resizeToAvoidBottomInset;
    // The widest the body's content grows, centred in a wider window (forms and lists read badly across a whole
    // desktop window); none lets it fill the window (an editor, a grid that flows into more columns).
    std::optional<int> maxContentWidth = kReadableWidth;
};

class CommonScaffold : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAppBarHeight = 56;
    static constexpr QRgb kSearchLight = 0xFFFFFFFF;
    static constexpr QRgb kSearchDark = 0xFF212121;

    explicit CommonScaffold(CommonScaffoldProps props, QWidget* parent = nullptr);
    ~CommonScaffold() override;

    // The nearest scaffold around widget, or none.
    static CommonScaffold* of(const QWidget* widget);

    ScaffoldState& state() { return *_state; }
    void addKeyword(const QString& keyword) { _state->addKeyword(keyword); }
    void handleExitSearching() { _state->handleExitSearching(); }

    // New values from the page; the state stays.
    void setLoading(bool loading) { _state->setLoading(loading); }
    void setSearchState(const std::optional<AppBarSearchState>& search) { _state->setSearchSetup(search); }
    void setTitle(const QString& title);
    // Replaces the built app bar's own actions (through genActions); takes ownership.
    void setActions(const QList<QWidget*>& actions);
    // The page's own app-bar actions, as given.
    QList<QWidget*> actions() const { return _ownActions; }

    QWidget* body() const { return _props.body; }
    QWidget* appBarArea() const { return _appBarArea; }
    ui::LinearProgress* loadingBar() const { return _loadingBar; }
    QWidget* keywordRow() const { return _keywordRow; }
    // The keywords' chips, in the keywords' order.
    QList<ui::Chip*> keywordChips() const { return _keywordChips; }
    QLineEdit* searchField() const { return _searchField; }
    // The built app bar's parts; null where the bar has none (a search bar has no title, a first page no back).
    QLabel* titleLabel() const { return _bar.title; }
    QAbstractButton* backArrow() const { return _bar.back; }
    QAbstractButton* searchButton() const { return _searchButton; }
    QAbstractButton* searchCloseButton() const { return _searchClose; }
    QWidget* floatingActionButton() const { return _props.floatingActionButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildAppBar();
    void rebuildKeywords();
    void placeOverlays();
    void watchScrolling(QObject* object);
    // Holds the body's content to the maximum width: the content of its outermost scroll areas is centred in
    // them (their scroll bars stay at the window's edge); a body without one is centred by the margins. The app
    // bar and the keywords take the same column.
    void clampContent();
    void openSearchLayer();
    void dropSearchLayer();
    void popLayer();

    CommonScaffoldProps _props;
    ScaffoldState* _state;                  // child
    QWidget* _appBarArea;                   // child
    QWidget* _builtBar = nullptr;           // child of the app-bar area, rebuilt on every change
    ui::LinearProgress* _loadingBar;        // child of the app-bar area
    QWidget* _keywordRow;                   // child
    QHBoxLayout* _bodyRow = nullptr;        // in the layout; holds the body
    QLineEdit* _searchField = nullptr;      // child of the built bar
    BackLayerScope* _searchLayer = nullptr; // child while searching
    QList<QWidget*> _ownActions;            // children of the built bar while shown
    int _searchGeneration = 0;
    bool _inSearchLayerExit = false;
    bool _shownOnce = false;
    bool _clampQueued = false;

    // Children of the built bar.
    AppBarParts _bar;
    QAbstractButton* _searchButton = nullptr;
    QAbstractButton* _searchClose = nullptr;
    QList<ui::Chip*> _keywordChips; // children of the keyword row
};

// The short form of the settings views: a title, actions and a body, never loading.
class BaseScaffold : public CommonScaffold {
    Q_OBJECT

public:
    BaseScaffold(const QString& title, QWidget* body, const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);
};

} // namespace korvel::widgets
