#pragma once

// How lists scroll: every scroll area follows a drag of the mouse (as of touch and pen) and stops at its edges
// without overshoot. The base behaviour shows the shared thin scroll bar only for vertical lists; the hidden-bar
// behaviour (the side bar's) shows none.

class QAbstractScrollArea;

namespace korvel::richtext {

void applyBaseScrollBehavior(QAbstractScrollArea* area);
void applyHiddenBarScrollBehavior(QAbstractScrollArea* area);

} // namespace korvel::richtext
