#pragma once

// A dialog that draws its own header to the card's edges: the dialog card gives it no padding.

#include <QDialog>

namespace korvel::navigation {

class EdgeToEdgeDialog : public QDialog {
public:
    using QDialog::QDialog;
};

} // namespace korvel::navigation
