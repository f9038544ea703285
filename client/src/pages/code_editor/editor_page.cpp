/*
 * Builds the editor page around a Scintilla view and ties its title, menu, find panel and
 * selection toolbar to the one document. The props supply the starting text and the callbacks for
 * saving, leaving and importing; the page compares against that text to decide whether Save is
 * enabled. Edits arrive through textChanged, which refreshes Save, the toolbar and an active find.
 * Find results are kept in UTF-16 units and converted to UTF-8 byte positions before Scintilla
 * gets them. The coroutines hold a QPointer to the page and test it after each wait, since the
 * page can be destroyed meanwhile.
 */
#include "pages/code_editor/editor_page.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/page_route.h"
#include "navigation/popup.h"
#include "pages/code_editor/find_panel.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "widgets/page_scaffold.h"
#include "widgets/page_scope.h"
#include "widgets/popup_menu.h"

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexeryaml.h>
#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvel::code_editor {

using l10n::currentAppLocalizations;

namespace {

// The style number -1 addresses the whole set of styles, so the general font, paper and colour
// must be set before the list. In the other order they would overwrite the per-style colours.
void paint(QsciLexer* lexer, const QFont& font, const settings::EditorPalette& colours,
           const QList<std::pair<int, QRgb>>& styles)
{
    lexer->setDefaultFont(font);
    lexer->setFont(font, -1);
    lexer->setDefaultPaper(QColor::fromRgba(colours.paper));
    lexer->setPaper(QColor::fromRgba(colours.paper), -1);
    lexer->setDefaultColor(QColor::fromRgba(colours.text));
    lexer->setColor(QColor::fromRgba(colours.text), -1);
    for (const auto& [style, colour] : styles) {
        lexer->setColor(QColor::fromRgba(colour), style);
    }
}

// The lexer belongs to parent. Styles that are not listed keep the plain text colour from paint,
// and a language outside the three cases gives nullptr, which leaves the editor without a lexer.
QsciLexer* lexerFor(settings::EditorLanguage language, const QFont& font, const settings::EditorPalette& c,
                    QObject* parent)
{
    switch (language) {
    case settings::EditorLanguage::javaScript: {
        auto* lexer = new QsciLexerJavaScript(parent);
        paint(lexer, font, c,
              {{QsciLexerJavaScript::Comment, c.comment},
               {QsciLexerJavaScript::CommentLine, c.comment},
               {QsciLexerJavaScript::CommentDoc, c.comment},
               {QsciLexerJavaScript::Keyword, c.keyword},
               {QsciLexerJavaScript::DoubleQuotedString, c.string},
               {QsciLexerJavaScript::SingleQuotedString, c.string},
               {QsciLexerJavaScript::Number, c.number},
               {QsciLexerJavaScript::Regex, c.string}});
        return lexer;
    }
    case settings::EditorLanguage::json: {
        auto* lexer = new QsciLexerJSON(parent);
        paint(lexer, font, c,
              {{QsciLexerJSON::Property, c.name},
               {QsciLexerJSON::String, c.string},
               {QsciLexerJSON::Number, c.number},
               {QsciLexerJSON::Keyword, c.keyword},
               {QsciLexerJSON::CommentLine, c.comment},
               {QsciLexerJSON::CommentBlock, c.comment}});
        return lexer;
    }
    case settings::EditorLanguage::yaml: {
        auto* lexer = new QsciLexerYAML(parent);
        paint(lexer, font, c,
              {{QsciLexerYAML::Comment, c.comment},
               {QsciLexerYAML::Identifier, c.name},
               {QsciLexerYAML::Keyword, c.keyword},
               {QsciLexerYAML::Number, c.number},
               {QsciLexerYAML::DocumentDelimiter, c.keyword}});
        return lexer;
    }
    }
    return nullptr;
}

// The button is made without a parent, so the caller has to give it one. Its icon is tinted with
// the theme's colour at this moment and does not follow a later theme change by itself.
QToolButton* toolButton(const QString& icon, const QString& name, int size = 20)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(assets::icon(icon, ui::Theme::app().onSurfaceVariant()));
    button->setIconSize(QSize(size, size));
    return button;
}

} // namespace

// The order matters: the text is loaded before textChanged is connected, because that handler uses
// the selection menu and the find panel, which are created further down.
EditorPage::EditorPage(settings::EditorProps props, QWidget* parent) : QWidget(parent), _props(std::move(props))
{
    const auto& l = currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::app();

    auto* bar = new QWidget;
    bar->setFixedHeight(widgets::CommonScaffold::kAppBarHeight);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 0, 0);
    barRow->setSpacing(0);
    barRow->addWidget(widgets::backButton(QStringLiteral("back"), bar));
    barRow->addSpacing(12);
    _title = new QLineEdit(_props.title);
    _title->setObjectName(QStringLiteral("title"));
    _title->setFrame(false);
    _title->setPlaceholderText(l.unnamed());
    _title->setFont(theme.font(ui::TextRole::titleLarge));
    _title->setStyleSheet(QStringLiteral("background: transparent"));
    barRow->addWidget(_title, 1);
    _save = toolButton(QStringLiteral("save"), QStringLiteral("save"), 24);
    _save->setToolTip(l.save());
    auto* more = new navigation::PopupBox(
        [](QWidget* parent, navigation::PopupBox::Open open) {
            QToolButton* button = toolButton(QStringLiteral("more_vert"), QStringLiteral("more"), 24);
            button->setParent(parent);
            button->setToolTip(currentAppLocalizations().more());
            QObject::connect(button, &QToolButton::clicked, button, [open] { open({}); });
            return button;
        },
        [this](QWidget* parent) { return new widgets::CommonPopupMenu(menuItems(), parent); });
    for (QWidget* action : widgets::genActions({_save, more})) {
        action->setParent(bar);
        barRow->addWidget(action);
    }

    _editor = new QsciScintilla;
    _editor->setObjectName(QStringLiteral("code"));
    QFont mono = theme.font(ui::TextRole::bodyLarge);
    mono.setFamily(assets::monoFamily());
    // Scintilla sizes its styles in points; the theme's fonts are pixel sized and would come out tiny.
    if (mono.pixelSize() > 0) {
        // Points are pixels times 72 over the screen's dpi: 16 px at 96 dpi gives 12 pt. The lower
        // bound of 1 keeps a reported dpi of 0 from dividing by zero.
        mono.setPointSizeF(mono.pixelSize() * 72.0 / std::max(1, _editor->logicalDpiY()));
    }
    const settings::EditorPalette& colours = settings::editorPalette(theme.isDark());
    // The first language alone decides the highlighting. With a lexer the font comes from its
    // styles, so it is handed to the lexer; without one the editor takes the font directly.
    if (!_props.languages.isEmpty()) {
        _editor->setLexer(lexerFor(_props.languages.first(), mono, colours, _editor));
    } else {
        _editor->setFont(mono);
    }
    const QColor paper = QColor::fromRgba(colours.paper);
    _editor->setPaper(paper);
    _editor->setColor(QColor::fromRgba(colours.text));
    _editor->setCaretForegroundColor(QColor::fromRgba(colours.text));
    _editor->setSelectionBackgroundColor(QColor::fromRgba(colours.selection));
    _editor->setSelectionForegroundColor(QColor::fromRgba(colours.text));
    _editor->setUtf8(true);
    _editor->setMarginType(0, QsciScintilla::NumberMargin);
    _editor->setMarginsFont(mono);
    // The width is measured from the sample text in the margin's font, leaving room for about five
    // digits, so the font is set first.
    _editor->setMarginWidth(0, QStringLiteral("00000"));
    _editor->setMarginsForegroundColor(QColor::fromRgba(colours.gutter));
    _editor->setMarginsBackgroundColor(paper);
    // Folding sets its own margin width and marker shapes, so the width of 20 and the marker loop
    // below have to come after it.
    _editor->setFolding(QsciScintilla::PlainFoldStyle, 1);
    _editor->setMarginWidth(1, 20);
    _editor->setFoldMarginColors(paper, paper);
    // Quiet arrows in the line numbers' colour on the paper: Scintilla's boxes are drawn black on white and stood
    // out as bright squares in the dark theme.
    const QColor gutter = QColor::fromRgba(colours.gutter);
    // The range covers Scintilla's seven fold markers, 25 to 31. The two for an open fold (26 and
    // 31) get a down arrow, the two for a closed one (25 and 30) a right arrow, and the connecting
    // lines in between (27 to 29) are left empty.
    for (int marker = int(QsciScintillaBase::SC_MARKNUM_FOLDEREND);
         marker <= int(QsciScintillaBase::SC_MARKNUM_FOLDEROPEN); ++marker) {
        const bool open = marker == int(QsciScintillaBase::SC_MARKNUM_FOLDEROPEN)
                          || marker == int(QsciScintillaBase::SC_MARKNUM_FOLDEROPENMID);
        const bool closed = marker == int(QsciScintillaBase::SC_MARKNUM_FOLDER)
                            || marker == int(QsciScintillaBase::SC_MARKNUM_FOLDEREND);
        const int symbol = open     ? int(QsciScintillaBase::SC_MARK_ARROWDOWN)
                           : closed ? int(QsciScintillaBase::SC_MARK_ARROW)
                                    : int(QsciScintillaBase::SC_MARK_EMPTY);
        _editor->SendScintilla(QsciScintillaBase::SCI_MARKERDEFINE, static_cast<unsigned long>(marker),
                               static_cast<long>(symbol));
        // Directly: the editor's own colour setters skip markers it did not allocate, as these fold markers.
        _editor->SendScintilla(QsciScintillaBase::SCI_MARKERSETFORE, static_cast<unsigned long>(marker), gutter);
        _editor->SendScintilla(QsciScintillaBase::SCI_MARKERSETBACK, static_cast<unsigned long>(marker), gutter);
    }
    _editor->setIndentationsUseTabs(false);
    _editor->setTabWidth(2);
    _editor->setAutoIndent(true);
    _editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    // Matched braces get the selection's tint rather than Scintilla's own white boxes.
    _editor->setMatchedBraceBackgroundColor(QColor::fromRgba(colours.selection));
    _editor->setMatchedBraceForegroundColor(QColor::fromRgba(colours.text));
    _editor->setUnmatchedBraceBackgroundColor(paper);
    _editor->setUnmatchedBraceForegroundColor(theme.error());
    // Every match of a find is tinted under the text; the current one is the selection.
    _findIndicator = _editor->indicatorDefine(QsciScintilla::StraightBoxIndicator);
    QColor matchTint = QColor::fromRgba(colours.number);
    // Faint enough that the code on it keeps its contrast, with a firmer edge to find it by.
    matchTint.setAlpha(40);
    _editor->setIndicatorForegroundColor(matchTint, _findIndicator);
    matchTint.setAlpha(150);
    _editor->setIndicatorOutlineColor(matchTint, _findIndicator);
    _editor->setIndicatorDrawUnder(true, _findIndicator);
    _editor->setCaretLineVisible(true);
    _editor->setCaretLineBackgroundColor(QColor::fromRgba(colours.caretLine));
    // Starts the scrollable width at one pixel and lets it grow with the widest line displayed.
    // Scintilla's fixed default would offer sideways scrolling even for short lines.
    _editor->setScrollWidth(1);
    _editor->setScrollWidthTracking(true);
    _editor->SendScintilla(QsciScintillaBase::SCI_SETMARGINRIGHT, 16);
    // The loaded text is the starting point of the history: with the undo buffer emptied after it,
    // undo cannot step back to a blank document.
    _editor->setText(_props.content);
    _editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // The selection menu floats over the page; a press on the code area belongs to it.
    _selectionMenu = new settings::ContextMenuControllerImpl(
        [this](settings::SelectionEntry entry) { runSelectionEntry(entry); }, this);
    _editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showSelectionMenu(_editor->mapTo(this, at)); });
    // While the selection changes the toolbar keeps its horizontal place, taken from its current
    // anchor, and just the heights are worked out again.
    connect(_editor, &QsciScintilla::selectionChanged, this, [this] {
        const auto [above, below] = selectionAnchors(_selectionMenu->primaryAnchor().x());
        _selectionMenu->moveTo(above, below);
        _selectionMenu->rebuild(editingValue());
    });

    // The find panel, over the code area's top edge while a find is active.
    _findPanel = new FindPanel;
    connect(_findPanel, &FindPanel::queryChanged, this, [this] { updateFind(); });
    // Stepping moves within the matches already found; the text is not searched again.
    connect(_findPanel, &FindPanel::nextRequested, this, [this] {
        _find.next();
        showFindMatch();
    });
    connect(_findPanel, &FindPanel::previousRequested, this, [this] {
        _find.previous();
        showFindMatch();
    });
    connect(_findPanel, &FindPanel::closeRequested, this, &EditorPage::closeFind);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(_findPanel);
    layout->addWidget(_editor, 1);

    connect(_title, &QLineEdit::textChanged, this, &EditorPage::updateSave);
    // An edit repeats an active find but keeps its position, so typing does not pull the selection
    // away to a match.
    connect(_editor, &QsciScintilla::textChanged, this, [this] {
        updateSave();
        _selectionMenu->rebuild(editingValue());
        if (_findPanel->isActive()) {
            updateFind(true);
        }
    });
    connect(_save, &QToolButton::clicked, this, [this] { detached(save(), this); });
    new settings::SelectionToolbar(_selectionMenu, this, _editor);

    // With a container the provider decides the find panel's mobile layout, and the flag stops
    // resizeEvent from setting it as well.
    if (_props.container) {
        _followsProvider = true;
        _props.container->value(providers::isMobileViewProvider, this,
                                [this](bool mobile) { _findPanel->setMobile(mobile); });
    }

    // The scope's callback may outlive the page, hence the QPointer. A page that is gone has
    // nothing left to ask and lets the navigation go on; otherwise the answer of mayLeave decides.
    new widgets::CommonPopScope(this, [self = QPointer(this)](QWidget*) -> QCoro::Task<bool> {
        if (!self) {
            co_return true;
        }
        QCoro::Task<bool> asked = self->mayLeave();
        const bool leave = co_await asked;
        co_return leave;
    });
    // The signals connected above have not fired for the initial values, so the Save button and
    // the find result are set once by hand.
    updateSave();
    updateFind();
    _editor->setFocus();
}

QString EditorPage::title() const { return _title->text(); }

QString EditorPage::text() const { return _editor->text(); }

void EditorPage::setText(const QString& text) { _editor->setText(text); }

// Compares with the values the page was opened with, so typing a letter and undoing it disables
// Save again. A changed title is enough to enable it.
bool EditorPage::saveEnabled() const { return text() != _props.content || title() != _props.title; }

void EditorPage::updateSave() { _save->setEnabled(saveEnabled()); }

// Removing and inserting are grouped into one undo action, so a single undo brings back the text
// from before an import. The insertion lands at the start because the document is empty by then.
void EditorPage::replaceAll(const QString& text)
{
    _editor->beginUndoAction();
    _editor->selectAll();
    _editor->removeSelectedText();
    _editor->insert(text);
    _editor->endUndoAction();
}

QList<PopupMenuItemData> EditorPage::menuItems()
{
    const auto& l = currentAppLocalizations();
    // The entries hold a guarded pointer rather than this, since one may be chosen after the page
    // was destroyed; it then does nothing.
    const QPointer self(this);
    auto undo = [self] {
        if (self) {
            self->_editor->undo();
        }
    };
    auto redo = [self] {
        if (self) {
            self->_editor->redo();
        }
    };
    PopupMenuItemData fetch{l.externalFetch(), {}, QStringLiteral("arrow_downward"), {}};
    fetch.subItems = {{l.importUrl(),
                       [self] {
                           if (self) {
                               detached(self->importFromUrl(), self);
                           }
                       },
                       std::nullopt,
                       {}},
                      {l.importFile(),
                       [self] {
                           if (self) {
                               detached(self->importFromFile(), self);
                           }
                       },
                       std::nullopt,
                       {}}};
    // Undo and redo get an empty function when there is no step to take. This is read from the
    // editor while the list is built, so a list kept across edits would be out of date.
    return {{l.search(),
             [self] {
                 if (self) {
                     self->openFind();
                 }
             },
             QStringLiteral("search"),
             {}},
            {l.undo(),
             _editor->isUndoAvailable() ? std::function<void()>(undo) : std::function<void()>(),
             QStringLiteral("undo"),
             {}},
            {l.redo(),
             _editor->isRedoAvailable() ? std::function<void()>(redo) : std::function<void()>(),
             QStringLiteral("redo"),
             {}},
            fetch};
}

// Carries two lengths in UTF-16 units, of the whole text and of the selection, and no positions.
settings::EditingValue EditorPage::editingValue() const
{
    return settings::EditingValue{static_cast<int>(_editor->text().size()),
                                  static_cast<int>(_editor->selectedText().size())};
}

void EditorPage::showSelectionMenu(QPoint at)
{
    const auto [above, below] = selectionAnchors(at.x());
    _selectionMenu->show(above, below, editingValue());
}

// Returns a point at the top of the selection's first line and one at the bottom of its last line,
// both at x, which must already be in page coordinates. With the first line at 40, the last at 80
// and a line height of 20, the heights are 40 and 100 in the viewport, before mapping to the page.
std::pair<QPoint, QPoint> EditorPage::selectionAnchors(int x) const
{
    // The toolbar stood over the very text it acts on: it keeps to the lines around the selection.
    const auto send = [this](unsigned int message, unsigned long w = 0, long l = 0) {
        return _editor->SendScintilla(message, w, l);
    };
    const long start = send(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long end = send(QsciScintillaBase::SCI_GETSELECTIONEND);
    // The text height is asked for by line number, not by position, so the line of the selection's
    // end is looked up first.
    const long lastLine = send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
    // This message takes the position as its second argument; the first is unused and stays 0.
    const int top = static_cast<int>(send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, start));
    const int bottom =
        static_cast<int>(send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, end))
        + static_cast<int>(send(QsciScintillaBase::SCI_TEXTHEIGHT, static_cast<unsigned long>(lastLine)));
    const QWidget* area = _editor->viewport();
    return {QPoint(x, area->mapTo(this, QPoint(0, top)).y()), QPoint(x, area->mapTo(this, QPoint(0, bottom)).y())};
}

void EditorPage::runSelectionEntry(settings::SelectionEntry entry)
{
    switch (entry) {
    case settings::SelectionEntry::copy:
        _editor->copy();
        break;
    case settings::SelectionEntry::paste:
        _editor->paste();
        break;
    case settings::SelectionEntry::cut:
        _editor->cut();
        break;
    case settings::SelectionEntry::selectAll:
        _editor->selectAll();
        break;
    }
    // Focus goes back to the code after the toolbar was used, so typing continues at the caret.
    _editor->setFocus();
}

// Without a provider the page's own size decides between the mobile and the wide find panel,
// checked again on every resize.
void EditorPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!_followsProvider) {
        _findPanel->setMobile(navigation::isMobileView(this));
    }
}

// The panel is activated before its input takes the focus. An earlier query is selected so that
// typing replaces it, and it is searched again because the text may have changed since.
void EditorPage::openFind()
{
    _findPanel->setActive(true);
    _findPanel->input()->setFocus();
    _findPanel->input()->selectAll();
    updateFind();
}

// Resets the search state first and then repaints the marks: markFindMatches clears the old tint
// before it looks at the matches. The query stays in the panel's input.
void EditorPage::closeFind()
{
    _findPanel->setActive(false);
    _find = settings::EditorFind();
    markFindMatches();
    _editor->setFocus();
}

void EditorPage::markFindMatches()
{
    const long length = _editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // Clearing and filling act on Scintilla's current indicator, so ours is selected before
    // either. The clear covers the full length in bytes, which removes marks of an earlier search
    // too.
    _editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(_findIndicator));
    _editor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0, length);
    if (_find.matches().isEmpty()) {
        return;
    }
    // Scintilla counts bytes of UTF-8; the matches count UTF-16 units, in order. The current match is the selection
    // alone: the tint under it too would take the code's contrast.
    const QString all = text();
    const std::optional<int> current = _find.current();
    // Both counters stand at the end of the previous match, so just the gap is encoded in each
    // round and the text is walked once. In "é a a" the first "a" is at unit 2 but byte 3, as é
    // takes two bytes; from unit 3 and byte 4 the gap of one space leads to byte 5 for the second.
    // This relies on matches that are ordered and do not overlap.
    int unit = 0;
    long byte = 0;
    for (int i = 0; i < _find.matches().size(); ++i) {
        const settings::EditorFind::Match& match = _find.matches()[i];
        byte += all.mid(unit, match.start - unit).toUtf8().size();
        const long size = all.mid(match.start, match.length).toUtf8().size();
        // With no current match the comparison holds for each index, so the whole set is tinted.
        if (i != current) {
            _editor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(byte), size);
        }
        byte += size;
        unit = match.start + match.length;
    }
}

// Runs the search with the panel's query and switches. With keepPosition it starts from the
// current match and leaves the selection alone; otherwise it starts at 0 and selects the match
// found.
void EditorPage::updateFind(bool keepPosition)
{
    int from = 0;
    // Read before the search, which replaces the matches this offset comes from.
    if (keepPosition && _find.current()) {
        from = _find.matches()[*_find.current()].start;
    }
    _find.search(text(), _findPanel->input()->text(), _findPanel->caseToggle()->isChecked(),
                 _findPanel->regexToggle()->isChecked(), from);
    _findPanel->setResult(_find.label(), _find.hasResult());
    markFindMatches();
    if (!keepPosition) {
        showFindMatch();
    }
}

void EditorPage::showFindMatch()
{
    _findPanel->setResult(_find.label(), _find.hasResult());
    markFindMatches();
    // Without a current match the label and marks are still refreshed, but the selection stays as
    // it is.
    if (!_find.current()) {
        return;
    }
    const settings::EditorFind::Match match = _find.matches()[*_find.current()];
    // Scintilla counts bytes of UTF-8; the match counts UTF-16 units.
    const QString all = text();
    // The start is the byte length of the text before the match: for the "a" in "é a", unit 2
    // becomes byte 3, and the end is 4.
    const int start = static_cast<int>(all.left(match.start).toUtf8().size());
    const int end = start + static_cast<int>(all.mid(match.start, match.length).toUtf8().size());
    // Sets the anchor at the start and the caret at the end, and scrolls the match into view.
    _editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, start, end);
}

// Asks for an address, fetches it and replaces the document. It needs both callbacks and does
// nothing if one is missing; the text is touched only after a successful fetch.
QCoro::Task<> EditorPage::importFromUrl()
{
    if (!_props.askUrl || !_props.fetch) {
        co_return;
    }
    const QPointer self(this);
    QCoro::Task<std::optional<QString>> asked = _props.askUrl();
    const std::optional<QString> url = co_await asked;
    // The page is tested first because it may have gone while the question was open. A cancelled
    // question or an address that importUrlError objects to ends the import without a message.
    if (!self || !url || settings::importUrlError(*url)) {
        co_return;
    }
    std::exception_ptr failure;
    QString fetched;
    try {
        QCoro::Task<QString> download = _props.fetch(*url);
        fetched = co_await download;
    } catch (...) {
        // The exception is kept rather than handled here, so that the page's existence is checked
        // before its notify callback is used.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        if (_props.notify) {
            _props.notify(currentAppLocalizations().importFailed(errorText(failure)));
        }
        co_return;
    }
    replaceAll(fetched);
}

// Reads the chosen file and replaces the document with it, as one undoable step. Reading and
// decoding problems share one message path and leave the document unchanged.
QCoro::Task<> EditorPage::importFromFile()
{
    if (!_props.pickFile) {
        co_return;
    }
    const QPointer self(this);
    QCoro::Task<std::optional<QString>> picked = _props.pickFile();
    const std::optional<QString> path = co_await picked;
    if (!self || !path) {
        co_return;
    }
    QFile file(*path);
    QString error;
    QString decoded;
    const auto& l = currentAppLocalizations();
    if (!file.open(QIODevice::ReadOnly)) {
        CommonPrint::log(QStringLiteral("importing a script file: ") + file.errorString(), LogLevel::warning);
        error = l.fileNotReadable();
    } else {
        // Stateless decoding counts a character cut off at the end of the file as an error, for
        // example a lone 0xC3 byte, instead of holding it back for a next block.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        decoded = utf8.decode(file.readAll());
        // readAll has no failure result of its own, so the file's error state is checked
        // afterwards, and before the decoder's: a broken read should not be reported as wrong
        // encoding.
        if (file.error() != QFileDevice::NoError) {
            error = l.fileNotReadable();
        } else if (utf8.hasError()) {
            error = l.fileNotUtf8();
        }
    }
    if (!error.isEmpty()) {
        if (_props.notify) {
            _props.notify(l.importFailed(error));
        }
        co_return;
    }
    replaceAll(decoded);
}

// Passes the title and text on screen to onSave and asks to be closed when that answers true. On
// false the page stays open with its edits; without the callback nothing happens.
QCoro::Task<> EditorPage::save()
{
    if (!_props.onSave) {
        co_return;
    }
    const QPointer self(this);
    QCoro::Task<bool> saving = _props.onSave(title(), text());
    const bool stored = co_await saving;
    if (self && stored) {
        emit closeRequested();
    }
}

// Answers whether the page may be left: true without an onLeave callback or when the answer is
// leave. Other answers keep it open, and so does save, which starts the saving on its own.
QCoro::Task<bool> EditorPage::mayLeave()
{
    if (!_props.onLeave) {
        co_return true;
    }
    const QPointer self(this);
    QCoro::Task<settings::LeaveAnswer> asked = _props.onLeave(title(), text());
    const settings::LeaveAnswer answer = co_await asked;
    if (!self) {
        co_return false;
    }
    if (answer == settings::LeaveAnswer::save) {
        // The save closes the page when it succeeds; until then it stays.
        detached(save(), this);
        co_return false;
    }
    co_return answer == settings::LeaveAnswer::leave;
}

} // namespace korvel::code_editor
