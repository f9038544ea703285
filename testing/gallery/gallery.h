#pragma once

// The screen gallery: every registered page rendered offscreen, in light and dark, at the mobile and the desktop
// window size, to <out>/<page>-<theme>-<width>x<height>.png with an index.html beside them. A page is added with
// one call in any source file of this folder:
//
//     KORVEL_GALLERY_PAGE("dashboard", "Dashboard", [](korvel::gallery::PageContext& ctx) -> QWidget* { ... });
//
// The factory builds the page's widget (with stand-in data) for the context's theme and size; the gallery owns it.

#include "ui/theme.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace korvel::state {
class Container;
}

namespace korvel::gallery {

class PageContext {
public:
    PageContext(bool dark, QSize size) : _dark(dark), _size(size) {}

    bool dark() const { return _dark; }
    QSize size() const { return _size; }
    // The layout class of the window width: mobile up to 600, laptop up to 840, desktop above.
    bool isMobile() const { return _size.width() <= 600; }
    const ui::Theme& theme() const { return ui::Theme::app(); }

    // A condition the shot waits for (images loaded, an overlay settled); the gallery turns the event loop until
    // all hold or a real-time ceiling passes, then takes the picture anyway.
    void waitFor(std::function<bool()> condition) { _conditions.append(std::move(condition)); }
    const QList<std::function<bool()>>& conditions() const { return _conditions; }

    // Work to do once the page is shown at its size (open an overlay, place a popup).
    void afterShow(std::function<void()> step) { _afterShow.append(std::move(step)); }
    const QList<std::function<void()>>& afterShowSteps() const { return _afterShow; }

private:
    bool _dark;
    QSize _size;
    QList<std::function<bool()>> _conditions;
    QList<std::function<void()>> _afterShow;
};

using PageFactory = std::function<QWidget*(PageContext& context)>;

struct Page {
    QString name;  // the file-name stem, e.g. "foundation-colors"
    QString title; // shown in the index
    PageFactory factory;
};

// Registers a page; returns true so it can initialise a static.
bool registerPage(const QString& name, const QString& title, PageFactory factory);
// In name order.
QList<Page> pages();
// The scene of the registered page of that name, built for the context's theme and size (a page that shows another
// inside it); null when there is none.
QWidget* pageScene(const QString& name, PageContext& context);

// A page as the client opens it beside a wide window: a side sheet at most maxWidth wide over the scene of the
// registered page under (blurred when blur); the phone layout shows the page on its own. ready (when given): the
// page has its content.
QWidget* sideSheetScene(PageContext& context, const QString& under, std::function<QWidget*()> make, int maxWidth,
                        bool blur, std::function<bool(QWidget*)> ready = {});
// Renders the pages whose name contains filter (all when empty) into outDir; gives the number of pictures written.
// A page that throws is drawn as an error picture instead, so one broken page never stops the others.
int renderGallery(const QString& outDir, const QString& filter = {});
// Pictures whose page failed to build (drawn as an error picture instead) in the last renderGallery.
int failedPictures();

// What the last renderGallery found wrong on a shown page and the popups it opened, as it is and again with the
// pointer over every control: a visible widget that reaches outside the window; a label cut to less than one
// line; a text cut mid-letter at its widget's edge; a label elided (a catalogue text shortened: data the user
// brings may be); a text below 4.5:1 on what is behind it (3:1 for large text, 2:1 for a disabled control's);
// an icon or a picture's strokes below 3:1 on their surface. Faults on pages held mid-slide are only warnings
// (see gallery.cpp).
struct Finding {
    QString page;
    QString shot; // "dark 420x720"
    QString what;
    bool warning = false;
};
QList<Finding> findings();

// The proxy groups, selections and delays the proxies pictures show, for other pages that show them too.
std::unique_ptr<state::Container> proxiesScene();

} // namespace korvel::gallery

#define KORVEL_GALLERY_CONCAT2(a, b) a##b
#define KORVEL_GALLERY_CONCAT(a, b) KORVEL_GALLERY_CONCAT2(a, b)
#define KORVEL_GALLERY_PAGE(name, title, ...)                                                                          \
    static const bool KORVEL_GALLERY_CONCAT(korvelGalleryPage, __COUNTER__) =                                          \
        ::korvel::gallery::registerPage(QStringLiteral(name), QStringLiteral(title), __VA_ARGS__)
