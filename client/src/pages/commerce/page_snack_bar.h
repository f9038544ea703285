#pragma once

// A message along the bottom of one page, coloured by its tone: red for a failure, green for a success, the
// inverse surface otherwise. It closes by itself after its time; with an action it stays until the user takes the
// action or closes it. A new message takes the place of the one shown.

#include "async/clock.h"
#include "pages/commerce/payment_page_controller.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace korvel::commerce {

class PageSnackBar : public QFrame {
    Q_OBJECT

public:
    static constexpr qint64 kDefaultMs = 4'000;
    static constexpr int kMargin = 16;

    // Lies over page, which owns it; clock times the messages.
    PageSnackBar(QWidget* page, Clock& clock);
    ~PageSnackBar() override;

    // durationMs 0: the default time; ignored when there is an action.
    void showMessage(const QString& text, SnackTone tone, qint64 durationMs, const QString& actionText = {},
                     std::function<void()> action = {});
    void dismiss();
    // Stays above control (the page's main button), which it must not cover.
    void keepAbove(QWidget* control) { _above = control; }

    QString text() const;
    SnackTone tone() const { return _tone; }
    QPushButton* actionButton() const { return _action; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    Clock& _clock;
    QLabel* _text = nullptr;
    QPushButton* _action = nullptr;
    QPushButton* _close = nullptr;
    std::function<void()> _onAction;
    SnackTone _tone = SnackTone::normal;
    std::unique_ptr<TimerHandle> _timer;
    QPointer<QWidget> _above;
};

} // namespace korvel::commerce
