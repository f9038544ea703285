#pragma once

// The body of a page that loads: the loading ring, the failure with its Retry button, the page's empty message or
// its content, one at a time, chosen by a typed state. A reload of a page that shows its content keeps the content
// on screen (the page's refresh mark tells that it runs); only a first load, or one after a failure or an empty
// answer, shows the loading ring.

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QStackedLayout;

namespace korvel::widgets {

class StatusMessage;

// The house failure message: the error icon over text and a Retry button (named retryName) that runs retry while
// context lives.
StatusMessage* failureMessage(const QString& text, QObject* context, std::function<void()> retry,
                              const QString& retryName = QStringLiteral("retry"), QWidget* parent = nullptr);

enum class LoadState { loading, error, empty, content };

class LoadStateView : public QWidget {
    Q_OBJECT

public:
    // The Retry button (named retryName) runs retry while context lives. Starts in the loading state.
    LoadStateView(QObject* context, std::function<void()> retry, QWidget* parent = nullptr,
                  const QString& retryName = QStringLiteral("retry"));

    // The empty state's message: a muted icon over the sentence and an optional quieter line. A page without one
    // never shows the state.
    void setEmpty(const QString& icon, const QString& text, const QString& detail = {});
    // The content; the view takes it.
    void setContent(QWidget* content);

    void setState(LoadState state);
    // The error state with text.
    void showError(const QString& text);
    LoadState state() const { return _state; }
    // The page on screen: the content while a reload of it runs, else the state's own.
    LoadState shownState() const { return _shown; }
    StatusMessage* errorMessage() const { return _error; }
    // The failure's Retry button.
    QPushButton* retryButton() const;

private:
    void replacePage(QWidget*& page, QWidget* with, LoadState at);
    void showPage(LoadState state);

    QStackedLayout* _stack; // owned by this widget
    StatusMessage* _error;  // child
    QWidget* _empty;        // child; a blank page until setEmpty
    QWidget* _content;      // child; a blank page until setContent
    LoadState _state = LoadState::loading;
    LoadState _shown = LoadState::loading;
};

} // namespace korvel::widgets
