#pragma once

// Stands in for a screen that has not landed yet: a plain page naming its route.

#include <QWidget>

namespace korvel::shell {

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& name, QWidget* parent = nullptr);
    const QString& name() const { return _name; }

private:
    const QString _name;
};

} // namespace korvel::shell
