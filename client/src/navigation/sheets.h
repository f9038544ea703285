#pragma once

// Secondary content shown by the window's width: in the mobile view as a pushed page or a bottom sheet, otherwise
// as a modal side sheet sliding in from the right edge over a dimmed, usually blurred barrier. Content builders
// hear how they are shown so they can frame themselves.

#include "navigation/modal_route.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace korvel::navigation {

enum class SheetType { page, bottomSheet, sideSheet };

using SheetBuilder = std::function<QWidget*(QWidget* parent, SheetType type)>;

// Callers pass three flags beside the width: on, the blur, off by default. Only the blur changes how the sheet
// shows; the other two are carried for callers that set the whole set, and nothing reads them.
struct ExtendProps {
    // None: 360.
    std::optional<int> maxWidth;
    bool blur = true;
    bool leadingFlag = true;
    bool trailingFlag = false;
};

struct SheetProps {
    bool isScrollControlled = false;
};

// Slides in from the right edge (300 ms in, 200 ms out, standard-decelerate), as wide as its content allows up to
// maxWidth and as high as the navigator, over a barrier of black at 54 % faded in along the ease curve. A click
// on the barrier, Back, or the content popping closes it.
class SideSheetRoute : public ModalRoute {
    Q_OBJECT
public:
    static constexpr QRgb kBarrierColor = 0x8A000000;
    static constexpr qint64 kEnterMs = 300;
    static constexpr qint64 kExitMs = 200;

    SideSheetRoute(std::function<QWidget*(QWidget* parent)> builder, int maxWidth, bool blur,
                   bool isScrollControlled = false);

    qint64 enterMs() const override { return kEnterMs; }
    qint64 exitMs() const override { return kExitMs; }
    bool isScrollControlled() const { return _scrollControlled; }

protected:
    QWidget* createContent(QWidget* parent) override;
    void placeContent(const QRect& area, double v) override;
    double barrierStrength(double v) const override;

private:
    std::function<QWidget*(QWidget*)> _builder;
    int _maxWidth;
    bool _scrollControlled;
};

// Rises from the bottom edge with 28 rounded top corners, at most 640 wide and, unless scroll-controlled, at most
// 9/16 of the navigator's height.
class BottomSheetRoute : public ModalRoute {
    Q_OBJECT
public:
    static constexpr QRgb kBarrierColor = 0x8A000000;
    static constexpr qint64 kEnterMs = 250;
    static constexpr qint64 kExitMs = 200;
    static constexpr int kMaxWidth = 640;

    BottomSheetRoute(std::function<QWidget*(QWidget* parent)> builder, bool isScrollControlled);

    qint64 enterMs() const override { return kEnterMs; }
    qint64 exitMs() const override { return kExitMs; }

protected:
    QWidget* createContent(QWidget* parent) override;
    void placeContent(const QRect& area, double v) override;

private:
    std::function<QWidget*(QWidget*)> _builder;
    bool _scrollControlled;
};

inline constexpr int kDefaultSheetWidth = 360;

// A side sheet on the navigator of context (the root one when useRootNavigator); the value it is popped with.
QCoro::Task<RouteResult> showModalSideSheet(QWidget* context, std::function<QWidget*(QWidget* parent)> builder,
                                            int maxWidth, bool blur, bool isScrollControlled = false,
                                            bool useRootNavigator = false);
// Mobile view: the content as a page; otherwise a side sheet over the whole window.
QCoro::Task<RouteResult> showExtend(QWidget* context, SheetBuilder builder, ExtendProps props = {});
// Mobile view: a bottom sheet; otherwise a blurred side sheet 360 wide; both on the navigator of context.
QCoro::Task<RouteResult> showSheet(QWidget* context, SheetBuilder builder, SheetProps props = {});

} // namespace korvel::navigation
