#pragma once

// The dashboard's top row pieces: the core status pill (state mark, state text, version; restarts the core
// after a confirmation), the connection pill (run time and speeds while a run is active) and the round buttons
// for the notice centre and the feature sheet.

#include "enum/enum.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>

namespace korvel::richtext {
class CommonTheme;
}

namespace korvel::widgets {
class FadeScaleBox;
}

namespace korvel::dashboard {

class ConnectController;
class ConnectionPillController;

// The pills' frame: 40 high, fully rounded, a faint border and a soft shadow.
void paintOverlayPill(QPainter& p, const QRectF& rect, const QColor& background, const QColor& border);

// The core's status and the client's version; a change of status switches the content with a fade and scale.
class CoreStatusPill : public QAbstractButton {
    Q_OBJECT
public:
    explicit CoreStatusPill(ConnectController* controller, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // What the pill shows inside its frame, switched on each change of status.
    widgets::FadeScaleBox* content() const { return _content; }
    // The status a content of the pill shows; none for another widget.
    static std::optional<CoreStatus> statusOf(const QWidget* content);
    int spinStep() const { return _spinStep; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    ConnectController* _controller;
    class QTimer* _spin;
    int _spinStep = 0;
    widgets::FadeScaleBox* _content;
    QString _shownKey;
};

class ConnectionPill : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionPill(ConnectionPillController* controller, QWidget* parent = nullptr);
    ~ConnectionPill() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ConnectionPillController* _controller;
    // The speed arrows' colours, derived once per theme build.
    std::unique_ptr<richtext::CommonTheme> _common;
    // The frame stays while the texts change every second; it is painted again only for a new size or colours.
    QPixmap _frame;
    QColor _frameBackground;
    QColor _frameBorder;
};

class RoundIconButton : public QAbstractButton {
    Q_OBJECT
public:
    RoundIconButton(const QString& icon, bool outlined, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _icon;
    bool _outlined;
};

} // namespace korvel::dashboard
