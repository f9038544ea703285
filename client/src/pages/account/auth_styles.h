#pragma once

// The sign-in screens' toolbar frames and text-field outlines, built once per combination of theme colours and
// kept for the process: a theme change adds an entry, repaints only look one up.

#include <QColor>
#include <QString>

namespace korvel::ui {
class Theme;
}

namespace korvel::account {

struct ToolbarDecoration {
    QColor fill;
    int radius = 12;
    QColor shadow;
    int shadowOffsetY = 2;
    int shadowBlur = 4;
    // The frame as a style sheet rule for a tool button (fill and radius).
    QString styleSheet;
};

class AuthToolbarStyle {
public:
    // Desktop: white at 20 % with a 10 % shadow; mobile: white at 22 % with a 6 % shadow. Keyed by the desktop
    // flag, the brightness and the primary colour.
    static const ToolbarDecoration& decoration(const ui::Theme& theme, bool desktop);
    static int cacheSize();
};

struct FieldBorder {
    QColor color;
    double width = 1;
    int radius = 12;
};

struct FieldBorders {
    FieldBorder enabled;
    FieldBorder focused;
    FieldBorder error;
    FieldBorder errorFocused;
};

class AuthFormFieldStyle {
public:
    // Keyed by the brightness and the primary, error and outline-variant colours.
    static const FieldBorders& borders(const ui::Theme& theme);
    // Dark: the highest surface container at 35 %; light: grey at 5 %.
    static QColor fill(const ui::Theme& theme);
    static int cacheSize();
};

} // namespace korvel::account
