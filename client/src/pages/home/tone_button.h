#pragma once

// A Material button in colours of its own choosing (the renew button in the error-container colours, the error
// view's logout in the error colour): the shared style paints every button from the theme's primary roles.

#include "ui/button.h"

#include <QColor>

namespace korvel::home {

struct ToneColors {
    QColor container; // transparent for none
    QColor content;   // label, and the state layer over the container
    QColor outline;   // transparent for none
};

class ToneButton : public ui::Button {
    Q_OBJECT

public:
    // The icon is drawn as given: tint it in the content colour.
    ToneButton(ui::ButtonKind kind, const QIcon& icon, const QString& text, ToneColors colors,
               QWidget* parent = nullptr);

    const ToneColors& colors() const { return _colors; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToneColors _colors;
};

} // namespace korvel::home
