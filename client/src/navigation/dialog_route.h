#pragma once

// A dialog over a navigator: the given QDialog, shown inside a rounded surface card centred over a barrier of
// black at 38 %, fading and scaling in over 150 ms and out over 75 ms. The route completes with the code the
// dialog finished with (QDialog::Rejected counts as dismissed), or none when the barrier or Back dismissed it.
// A dialog that is not dismissible ignores the barrier and refuses Back.

#include "navigation/edge_to_edge_dialog.h"
#include "navigation/modal_route.h"

#include <QDialog>

namespace korvel::navigation {

class DialogRoute : public ModalRoute {
    Q_OBJECT
public:
    static constexpr QRgb kBarrierColor = 0x61000000;
    static constexpr qint64 kEnterMs = 150;
    static constexpr qint64 kExitMs = 75;
    // The card keeps this far from the navigator's edges.
    static constexpr int kEdgeGap = 20;
    static constexpr int kPadding = 24;
    static constexpr int kMinWidth = 280;
    static constexpr int kMaxWidth = 560;
    static constexpr int kCornerRadius = 28;

    // Takes ownership of dialog.
    DialogRoute(QDialog* dialog, bool dismissible, bool blur);
    ~DialogRoute() override;

    QDialog* dialog() const { return _dialog; }
    qint64 enterMs() const override { return kEnterMs; }
    qint64 exitMs() const override { return kExitMs; }
    PopDisposition popDisposition() const override;
    // The card's padding around dialog: none for an edge-to-edge dialog, kPadding otherwise.
    static int cardPadding(const QDialog* dialog);

protected:
    QWidget* createContent(QWidget* parent) override;
    void placeContent(const QRect& area, double v) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QDialog> _dialog;
};

} // namespace korvel::navigation
