#pragma once

// Tells whether a route stands over a widget's own route, in its navigator or in any navigator around it (a sheet,
// a dialog, another page): what the widget draws is then behind a barrier or out of sight.

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace korvel::navigation {

class Navigator;

class CoverWatch : public QObject {
    Q_OBJECT
public:
    // A child of widget.
    explicit CoverWatch(QWidget* widget);

    bool covered() const { return _covered; }

signals:
    void coveredChanged(bool covered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Follows the navigators now around the widget.
    void follow();
    void update();

    QWidget* _widget; // owns this
    QList<QPointer<Navigator>> _navigators;
    bool _covered = false;
};

} // namespace korvel::navigation
