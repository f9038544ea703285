/*
 * Shows one of four stacked pages, using the numeric value of a LoadState as the page index.
 * setState records the wanted state and picks the page; the two differ while shown content is
 * reloading. The empty and content pages can be replaced at any time without changing which page
 * is chosen.
 */
#include "widgets/load_state_view.h"

#include "ui/progress.h"
#include "widgets/status_view.h"

#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace korvel::widgets {

StatusMessage* failureMessage(const QString& text, QObject* context, std::function<void()> retry,
                              const QString& retryName, QWidget* parent)
{
    auto* view = new StatusMessage(StatusTone::error, QStringLiteral("error_outline"), text, parent);
    QPushButton* button = retryButton(retryName, view);
    view->addButton(button);
    // With the context as receiver, the connection ends when the context is destroyed, and a later
    // click does nothing.
    QObject::connect(button, &QPushButton::clicked, context, std::move(retry));
    return view;
}

LoadStateView::LoadStateView(QObject* context, std::function<void()> retry, QWidget* parent, const QString& retryName)
    : QWidget(parent),
      _stack(new QStackedLayout(this)),
      _error(failureMessage(QString(), context, std::move(retry), retryName, this)),
      _empty(new QWidget(this)),
      _content(new QWidget(this))
{
    auto* loading = new QWidget(this);
    (new QVBoxLayout(loading))->addWidget(new ui::CircularProgress(loading), 0, Qt::AlignCenter);
    // In the order of LoadState.
    _stack->addWidget(loading);
    _stack->addWidget(_error);
    _stack->addWidget(_empty);
    _stack->addWidget(_content);
}

QPushButton* LoadStateView::retryButton() const { return _error->buttons().value(0); }

void LoadStateView::setEmpty(const QString& icon, const QString& text, const QString& detail)
{
    auto* message = new StatusMessage(StatusTone::empty, icon, text, this);
    message->setDetail(detail);
    replacePage(_empty, message, LoadState::empty);
}

void LoadStateView::setContent(QWidget* content) { replacePage(_content, content, LoadState::content); }

void LoadStateView::replacePage(QWidget*& page, QWidget* with, LoadState at)
{
    // Removing a page shifts the later indexes down and inserting at the same place shifts them
    // back, so the order still matches LoadState. The old page is deleted at once.
    _stack->removeWidget(page);
    delete page;
    _stack->insertWidget(static_cast<int>(at), with);
    page = with;
    // Removing the shown page makes the stack move to another one, so the choice is restored.
    _stack->setCurrentIndex(static_cast<int>(_shown));
}

void LoadStateView::setState(LoadState state)
{
    // After content, loading, error the next loading shows the ring, since the shown page is then
    // the error.
    _state = state;
    // A list that vanished behind a full-page ring on every refresh read as lost.
    showPage(state == LoadState::loading && _shown == LoadState::content ? LoadState::content : state);
}

void LoadStateView::showPage(LoadState state)
{
    _shown = state;
    _stack->setCurrentIndex(static_cast<int>(state));
}

void LoadStateView::showError(const QString& text)
{
    _error->setText(text);
    setState(LoadState::error);
}

} // namespace korvel::widgets
