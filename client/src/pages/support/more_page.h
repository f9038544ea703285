#pragma once

// The More tab: binds MoreController to a page with the service's carousel and the link tiles in groups.

#include "pages/support/more_controller.h"
#include "pages/support/support_env.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace korvel::richtext {
class ImageCache;
}

namespace korvel::widgets {
class CarouselBanner;
class CarouselController;
} // namespace korvel::widgets

namespace korvel::support {

class MorePage : public QWidget {
    Q_OBJECT

public:
    // Starts the first load.
    explicit MorePage(SupportEnv env, QWidget* parent = nullptr);
    ~MorePage() override;

    MoreController& controller() const { return *_controller; }
    // The tile of a link by its label, null when not shown.
    QWidget* tileOf(const QString& label) const;
    // The banners on top of the content; null when none is shown.
    widgets::CarouselBanner* carousel() const;
    widgets::CarouselController& carouselController() const { return *_carousel; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();
    QWidget* buildGroup(const MoreLinkGroup& group, const QList<MoreLink>& links);
    QWidget* buildTile(const MoreLink& link);

    SupportEnv _env;
    std::unique_ptr<richtext::ImageCache> _images;
    MoreController* _controller; // child
    // One for the page's life, so a new render keeps the banner on show and its turn.
    widgets::CarouselController* _carousel; // child
    QWidget* _frame;                        // child
    QWidget* _content;
    QVBoxLayout* _contentLayout;
    QWidget* _shown = nullptr;
    // What the shown body holds; refilled on each render.
    QPointer<widgets::CarouselBanner> _banner;
    QHash<QString, QPointer<QWidget>> _tiles;
};

} // namespace korvel::support
