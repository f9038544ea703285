#pragma once

// The application's scroll behaviour: every list view the client makes follows a drag of the mouse (as of touch and
// pen), stops at its edges and shows the thin bar only while it scrolls vertically. Lists whose items are dragged
// themselves keep the mouse for that. Installed once on the application, before any list is made.

#include <QObject>

namespace korvel::shell {

class ScrollBehaviors : public QObject {
    Q_OBJECT
public:
    explicit ScrollBehaviors(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace korvel::shell
