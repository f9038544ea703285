#pragma once

// Small shared views without logic of their own: the empty-state view (NullStatus) with its six illustrations
// recoloured to the theme, the loading mark (a rotating star whose points swell and shrink), the image of a web
// address from the image cache, the application icon slot of a connection row, a wrapper that keeps a growing list
// at its end, and wrappers that grey out or freeze their content or make buttons compact.

#include "ui/theme.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSvgRenderer;
class QVariantAnimation;

namespace korvel::richtext {
class ImageCache;
}
namespace korvel::ui {
class AnimationController;
}

namespace korvel::widgets {

// A star shape: points (fractional counts leave the last point partial), inner-to-outer radius ratio, rounding
// of points and valleys (0..1), rotation in radians, and squash (how far a non-square box flattens it).
struct StarShape {
    double points = 5;
    double innerRadiusRatio = 0.4;
    double pointRounding = 0;
    double valleyRounding = 0;
    double rotation = 0;
    double squash = 0;
};
// The star's outline fitted to rect.
QPainterPath starPath(const QRectF& rect, const StarShape& star);

enum class EmptyIllustration { log, proxy, data, script, rule, connection };

struct IllustrationLook {
    ui::ColorRole fill;
    StarShape star;
    QString picture; // resource path
    // The picture's strokes (its "#6750A4"): 3:1 or more against the fill in both themes.
    ui::ColorRole ink = ui::ColorRole::primary;
};
IllustrationLook illustrationLook(EmptyIllustration kind);

// The picture's SVG text with the four theme colour texts ("#E8DEF8", "#6750A4", "#FDF7FF", "#C4C7C5", exactly
// as written) replaced by the theme's secondary container, primary (or the ink role given), surface and outline
// variant.
QString recolorSvg(QString svg, const ui::Theme& theme, ui::ColorRole ink = ui::ColorRole::primary);
// "rrggbb" in lower case, alpha dropped.
QString colorToHex(const QColor& color);

// A vector picture of the resources drawn in the theme's colours; an error icon when it cannot be read.
class ThemeAwareSvg : public QWidget {
    Q_OBJECT

public:
    explicit ThemeAwareSvg(const QString& path, QWidget* parent = nullptr, ui::ColorRole ink = ui::ColorRole::primary);
    bool failed() const { return _failed; }
    QSize sizeHint() const override { return {200, 200}; }
    static constexpr int kPictureInset = 44;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _path;
    ui::ColorRole _ink;
    bool _failed = false;
};

// A box decorated with the illustration's star, holding its picture. Sized to sit with the caption as the client's
// other empty states do with their sentence: at 200 the star outweighed the page it stood on.
class IllustrationView : public QWidget {
    Q_OBJECT

public:
    explicit IllustrationView(EmptyIllustration kind, QWidget* parent = nullptr);
    EmptyIllustration kind() const { return _kind; }
    QSize sizeHint() const override { return {kSide, kSide}; }
    static constexpr int kSide = 112;
    static constexpr int kPictureInset = 24;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EmptyIllustration _kind;
};

// The illustration, a gap of 16 and the caption (title medium, bold, 80 %), centred across and three eighths of
// the free height from the top.
class NullStatus : public QWidget {
    Q_OBJECT

public:
    NullStatus(const QString& caption, QWidget* illustration, QWidget* parent = nullptr);
    QLabel* captionLabel() const { return _caption; }

private:
    QLabel* _caption; // child
};

// What a status message tells: a failure (its icon and sentence in the error colour) or an empty list (muted).
enum class StatusTone { error, empty };

// The house form of an error or empty state: an icon, the sentence wrapped and centred, and the actions under it,
// centred across the width given (at most a readable measure wide) and a little above the middle.
class StatusMessage : public QWidget {
    Q_OBJECT

public:
    StatusMessage(StatusTone tone, const QString& icon, const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    // A second, quieter line under the sentence; empty hides it.
    void setDetail(const QString& detail);
    StatusTone tone() const { return _tone; }
    // A button under the sentence (a filled one with the icon when given), named for finding it; the message owns it.
    QPushButton* addAction(const QString& text, const QString& icon = {}, const QString& objectName = {});
    // A button made elsewhere (the Retry), placed with the actions; the message takes it.
    void addButton(QPushButton* button);
    QLabel* iconLabel() const { return _icon; }
    QLabel* textLabel() const { return _text; }
    QLabel* detailLabel() const { return _detail; }
    // The buttons under the sentence, in their order (a failure's Retry first).
    QList<QPushButton*> buttons() const { return _buttons; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    StatusTone _tone;
    QLabel* _text;         // child
    QLabel* _detail;       // child
    QHBoxLayout* _actions; // owned by the layout

    QLabel* _icon;                // child
    QList<QPushButton*> _buttons; // children
};

// The one Retry button of the interface: filled, the refresh icon and "Retry" (or text, such as a counted retry),
// named objectName.
QPushButton* retryButton(const QString& objectName = QStringLiteral("retry"), QWidget* parent = nullptr,
                         const QString& text = {});

// The loading mark: a star of 3 to 9 points (swelling and shrinking each second, ease-in-out) turning once every
// 3 s, in the theme's primary colour; fills the space it is given.
class CommonCircleLoading : public QWidget {
    Q_OBJECT

public:
    explicit CommonCircleLoading(QWidget* parent = nullptr);
    double pointCount() const;
    double turns() const;
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::AnimationController* _rotate; // child
    ui::AnimationController* _points; // child
};

// Whether the address is http or https.
bool isNetworkImageUrl(const QString& url);

// An image of a web address from the image cache: the placeholder until it is there (and for good when the
// address is not http or https, or the load fails). Loads once per view.
class ImageCacheWidget : public QWidget {
    Q_OBJECT

public:
    ImageCacheWidget(const QString& url, QWidget* placeholder, richtext::ImageCache& cache, QWidget* parent = nullptr);
    bool showsImage() const { return !_image.isNull(); }
    QWidget* placeholder() const { return _placeholder; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void take(const QImage& image);

    QString _url;
    QWidget* _placeholder; // child
    QImage _image;
};

// The 42 x 42 application icon slot of a connection row; this platform has no source of application icons.
class PackageIcon : public QWidget {
    Q_OBJECT

public:
    explicit PackageIcon(QString package, int size = 42, QWidget* parent = nullptr);
    void setPackage(const QString& package);
    int requests() const { return _requests; }
    QSize sizeHint() const override { return {_size, _size}; }

private:
    QString _package;
    int _size;
    int _requests = 0;
};

// Keeps a scroll area at its end while follow is on: switching it on scrolls there, and while on every change of
// the items does (200 ms, ease-out). A scroll the user makes calls onUserScroll (the owner then stops following);
// scrolls of its own do not.
class ScrollToEndBox : public QObject {
    Q_OBJECT

public:
    ScrollToEndBox(QAbstractScrollArea* area, std::function<void()> onUserScroll);

    void setFollow(bool follow);
    // The list's items changed.
    void itemsChanged();
    bool isAutoScrolling() const { return _autoScrolling; }

private:
    void tryToEnd();

    QPointer<QAbstractScrollArea> _area;
    std::function<void()> _onUserScroll;
    bool _follow = false;
    bool _autoScrolling = false;
    QVariantAnimation* _scroll; // child
};

// The grey, lighter form of a pixel when disabled: every channel becomes 0.2126 R + 0.7152 G + 0.0722 B + 30.
QRgb disabledPixel(QRgb pixel);

// Greys out its child while disabled; the child stays the same widget with its state.
class DisabledMask : public QWidget {
    Q_OBJECT

public:
    DisabledMask(QWidget* child, bool disabled, QWidget* parent = nullptr);
    void setDisabled(bool disabled);
    bool isMasked() const { return _disabled; }
    QWidget* child() const { return _child; }

private:
    QWidget* _child;
    bool _disabled = false;
};

// Lets its child take pointer input only while active; the child stays visible with its state.
class ActivateBox : public QWidget {
    Q_OBJECT

public:
    ActivateBox(QWidget* child, bool active, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return _active; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _child;
    QWidget* _shield; // child: takes the pointer while inactive
    bool _active = true;
};

// Compact buttons: a filled button with 8 on the sides and none above and below; icon buttons under the view with
// 4 on the sides and icons of 20 scaled by the text scale.
void commonMinFilledButton(QAbstractButton* button);
void commonMinIconButtons(QWidget* view);

} // namespace korvel::widgets
