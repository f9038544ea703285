#pragma once

// The daily check-in dialog: a header on the primary gradient (badge, title, subtitle), the description or the
// result box, and two buttons of equal width: Later / Close (outlined) and Check In Now (filled, a spinner while
// the request runs). Only its left button closes it; a tap outside does not.

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QPushButton;

namespace korvel::ui {
class CircularProgress;
}

namespace korvel::dashboard {

class CheckinController;

class CheckinDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidthFactor = 0.82;
    static constexpr int kMaxWidth = 360;
    static constexpr int kRadius = 16;

    // The controller is not owned and outlives the dialog.
    explicit CheckinDialog(CheckinController* controller, QWidget* parent = nullptr);

    // 82 % of the window's width up to 360, as high as the content asks.
    QSize sizeIn(QSize window) const;

    QPushButton* closeButton() const { return _closeButton; }
    QPushButton* checkinButton() const { return _checkinButton; }
    QWidget* resultBox() const { return _resultBox; }
    QLabel* resultLabel() const { return _resultText; }
    QLabel* descriptionLabel() const { return _description; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // The description's line break is kept while each of its lines fits the width; otherwise it wraps as one
    // paragraph, which leaves no single word alone on a line of its own.
    void fitDescription(int width) const;

    CheckinController* _controller;
    QWidget* _header;
    QLabel* _badge;
    QLabel* _description;
    QWidget* _resultBox;
    QLabel* _resultIcon;
    QLabel* _resultText;
    QPushButton* _closeButton;
    QPushButton* _checkinButton;
    ui::CircularProgress* _spinner;
};

// Shows the dialog for the check-in over the navigator of context; a tap outside does not close it. Completes
// when it closes.
QCoro::Task<> showCheckinDialog(QWidget* context, CheckinController* controller);

} // namespace korvel::dashboard
