// The dashboard's notices and pop-ups over stand-in data: the scrolling notice bar above the banner carousel
// (pictures served from loopback, one of them missing), the notice pop-up with a rich body, the daily check-in
// offered, failed and done, and the feature sheet.

#include "gallery.h"

#include "async/clock.h"
#include "http_server/http_server.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "widgets/carousel_banner.h"
#include "widgets/carousel_controller.h"
#include "pages/dashboard/campus_mode.h"
#include "pages/dashboard/campus_tile.h"
#include "pages/dashboard/checkin_controller.h"
#include "pages/dashboard/checkin_dialog.h"
#include "pages/dashboard/feature_sheet.h"
#include "pages/dashboard/notice_bar.h"
#include "pages/dashboard/notice_bar_controller.h"
#include "pages/dashboard/notice_dialog.h"
#include "pages/dashboard/notice_popup_route.h"
#include "pages/dashboard/dashboard_tiles.h"
#include "pages/dashboard/status_tiles.h"
#include "panel/http_client.h"
#include "panel/panel_error.h"
#include "providers/network_detection.h"
#include "providers/panel_notifiers.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "richtext/image_cache.h"
#include "state/container.h"
#include "storage/preferences.h"
#include "util/detached.h"

#include <QBuffer>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

// Puts the dashboard's notice bar, banner carousels, notice pop-up, check-in dialog and feature
// sheet on gallery pages with fixed data. Each page function makes a holder object for the state
// its widgets refer to and ties it to the page, either through the destroyed signal or as a child.
// The pop-up, check-in and feature pages return a navigator with a plain label page and open their
// dialog or sheet from afterShow, on top of that label. Where the result arrives later, waitFor
// gives the condition that must hold first: pictures loaded or failed, or a check-in result
// present.
void ensureTexts()
{
    if (!l10n::AppLocalizations::current()) {
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    }
}

// Paints the banner in memory and returns it encoded as PNG, so the page needs no picture file on
// disk.
QByteArray bannerPng()
{
    QImage image(1200, 300, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, image.width(), image.height());
    g.setColorAt(0, QColor(0xFF5B3FD9));
    g.setColorAt(1, QColor(0xFFE0528F));
    // A new QImage has undefined pixels; this fill covers all of them before anything is drawn on
    // top.
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    // Centre (980, 60) and radius 220 span x from 760 to 1200 and y from -160 to 280: the circle
    // touches the right edge and is cut off at the top.
    p.drawEllipse(QPoint(980, 60), 220, 220);
    p.setPen(Qt::white);
    QFont font;
    font.setPixelSize(88);
    font.setBold(true);
    p.setFont(font);
    // The whole line inside the picture, as a designer's banner keeps it.
    p.drawText(QRect(80, 0, 1040, 300), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Spring sale −30 %"));
    // Ends painting before the image is saved, so that the painter no longer holds it.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer must be open for writing before save; the encoded data then lands in bytes, which
    // is returned.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class NoticesStandIn : public providers::ClientNotices {
public:
    // Returns the notice as finished data straight away, so the bar has something to show without
    // a request.
    Value build(state::Ref&) override
    {
        Json notice = Json::object();
        notice["title"] = "Scheduled maintenance";
        // The body is HTML, with two paragraphs, a bold word and a newline between them, so the
        // bar is given markup and not plain text.
        notice["content"] = "<p>Maintenance of the <b>Tokyo</b> nodes</p>\n<p>tonight from 02:00 to 04:00 UTC+8. "
                            "Connections may drop for a few minutes.</p>";
        return Value::data({notice});
    }
};

// The container, the controllers and the image cache live as long as the page.
struct BarState : QObject {
    std::unique_ptr<state::Container> container;
    // Time stands still until the page advances it. The bar controller and both carousel
    // controllers share this clock.
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<panel::HttpClient> http;
    // Built on the HTTP client above, so it is declared after it and destroyed before it.
    std::unique_ptr<richtext::ImageCache> images;
};

// Stacks the notice bar, a carousel with a mixed set of banners and a carousel whose only banner
// is missing, then waits until the pictures have settled.
QWidget* barAndCarouselPage(PageContext& ctx)
{
    ensureTexts();
    auto* page = new QWidget;
    auto* holder = new BarState;
    // The controllers and the server get the page as parent and use objects from the holder.
    // Deleting the holder through deleteLater lets them go with the page first.
    QObject::connect(page, &QObject::destroyed, holder, &QObject::deleteLater);
    holder->container = std::make_unique<state::Container>(QList<state::Override>{
        providers::clientNoticesProvider.overrideWith([] { return std::make_unique<NoticesStandIn>(); }),
        providers::dashboardUiActiveProvider.overrideWith([](state::Ref&) { return true; }),
    });
    holder->clock = std::make_unique<ManualClock>();
    holder->http = std::make_unique<panel::HttpClient>();
    holder->images = std::make_unique<richtext::ImageCache>(*holder->http);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(16);
    auto* barController = new dashboard::NoticeBarController(*holder->container, *holder->clock, page);
    auto* bar = new dashboard::ScrollingNoticeBar(barController, page);
    layout->addWidget(bar);

    // Runs on the system clock, not the manual one, so standing page time does not hold back its
    // replies.
    auto* server = new standin::HttpServer(Clock::system(), 0, page);
    const QByteArray png = bannerPng();
    // The handler keeps its own copy of the picture, since requests arrive after this function has
    // returned. QByteArray shares its data, so the copy is cheap.
    server->handle(QStringLiteral("/banner.png"),
                   [png](const auto&) { return standin::HttpReply::text(png, 200, "image/png"); });
    server->handle(QStringLiteral("/missing.png"), [](const auto&) { return standin::HttpReply::text("", 404); });

    auto* host = new QWidget(page);
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(16, 0, 16, 0);
    hostLayout->setSpacing(16);
    auto* loaded = new widgets::CarouselController(*holder->clock, {}, page);
    // The missing picture sits between two good ones, and only the first banner has a link.
    loaded->setBanners({Carousel{server->url(QStringLiteral("/banner.png")), QStringLiteral("https://example.com")},
                        Carousel{server->url(QStringLiteral("/missing.png")), QString()},
                        Carousel{server->url(QStringLiteral("/banner.png")), QString()}});
    auto* carousel = new widgets::CarouselBanner(loaded, *holder->images, QStringLiteral("Korvel-Gallery"), host);
    hostLayout->addWidget(carousel);
    auto* failing = new widgets::CarouselController(*holder->clock, {}, page);
    failing->setBanners({Carousel{server->url(QStringLiteral("/missing.png")), QString()}});
    auto* broken = new widgets::CarouselBanner(failing, *holder->images, QStringLiteral("Korvel-Gallery"), host);
    hostLayout->addWidget(broken);
    layout->addWidget(host);
    layout->addStretch(1);

    richtext::ImageCache* images = holder->images.get();
    // Checks picture 0 of each carousel: loaded in the first, failed in the second. The missing
    // banner in the middle of the first is not waited for. Each check also asks both carousels to
    // repaint, and the bar must have text to scroll.
    ctx.waitFor([carousel, broken, images, barController] {
        carousel->update();
        broken->update();
        return barController->hasMarquee()
               && images->state(carousel->imageKey(0)) == richtext::ImageCache::State::loaded
               && images->state(broken->imageKey(0)) == richtext::ImageCache::State::failed;
    });
    // A moment into the loop, so the fade at the right edge shows.
    ManualClock* clock = holder->clock.get();
    // The only step of the manual clock on this page. The carousels share the clock, so they see
    // the same jump as the bar.
    ctx.afterShow([clock] { clock->advance(3'000); });
    return page;
}

// Makes a navigator whose single route is a centred label, as the background for a dialog or
// sheet. The builder copies text because it may run after this call has ended.
navigation::Navigator* pageBehind(PageContext& ctx, const QString& text)
{
    auto* navigator = new navigation::Navigator;
    navigator->push(new navigation::PageRoute(
        [text](QWidget* parent) {
            auto* page = new QLabel(text, parent);
            page->setAlignment(Qt::AlignCenter);
            return page;
        },
        ctx.isMobile()));
    return navigator;
}

// Markdown with a table, a list, a link and a quote; the blank lines keep these blocks apart. It
// holds non-ASCII characters such as the en dash, which is why it is read with QString::fromUtf8.
const char* kNotice = R"(Dear users,

To serve you better, the **Tokyo** and **Osaka** nodes move to new hardware this weekend.

| Node | Window (UTC+8) |
|---|---|
| Tokyo 01–04 | Sat 02:00–04:00 |
| Osaka 01–02 | Sun 02:00–03:00 |

- Connections to these nodes may drop for a few minutes.
- Other regions are not affected.

Details on our [status page](https://status.example.com).

> Thank you for your patience.
)";

struct PopupState : QObject {
    std::unique_ptr<panel::HttpClient> http;
    // Refers to the client above, so the order of these two members matters.
    std::unique_ptr<richtext::ImageCache> images;
};

// Opens the notice pop-up with the Markdown text above. The client and cache live in the holder
// because the dialog is still using the cache after this function returns.
QWidget* noticePopupPage(PageContext& ctx)
{
    ensureTexts();
    navigation::Navigator* navigator = pageBehind(ctx, QStringLiteral("Dashboard"));
    auto* holder = new PopupState;
    QObject::connect(navigator, &QObject::destroyed, holder, &QObject::deleteLater);
    holder->http = std::make_unique<panel::HttpClient>();
    holder->images = std::make_unique<richtext::ImageCache>(*holder->http);
    richtext::ImageCache* images = holder->images.get();
    // Runs once the page is shown, so the dialog opens over a visible navigator. detached lets the
    // dialog's task run on without anyone here awaiting it.
    ctx.afterShow([navigator, images] {
        detached(dashboard::showNoticeDialog(navigator, QStringLiteral("Maintenance this weekend"),
                                             QString::fromUtf8(kNotice), *images, QStringLiteral("Korvel-Gallery")),
                 navigator);
    });
    return navigator;
}

// offered leaves the dialog untouched; failed and done both start a check-in and differ only in
// the answer it gets.
enum class CheckinScene { offered, failed, done };

struct CheckinState : QObject {
    // Declared before the preferences, so the directory is removed only after the store inside it
    // is gone.
    QTemporaryDir dir;
    std::unique_ptr<storage::Preferences> preferences;
    dashboard::CheckinController* controller = nullptr;
};

// Shows the check-in dialog with a scripted answer in place of the panel's call.
QWidget* checkinPage(PageContext& ctx, CheckinScene scene)
{
    ensureTexts();
    navigation::Navigator* navigator = pageBehind(ctx, QStringLiteral("Dashboard"));
    auto* holder = new CheckinState;
    QObject::connect(navigator, &QObject::destroyed, holder, &QObject::deleteLater);
    // The store is a file in a temporary directory made for this page, so a last-shown date from
    // an earlier run cannot affect it.
    holder->preferences =
        std::make_unique<storage::Preferences>(holder->dir.filePath(QStringLiteral("shared_preferences.json")));
    dashboard::CheckinController::CheckIn answer;
    if (scene == CheckinScene::failed) {
        answer = []() -> QCoro::Task<QString> {
            throw panel::RefusalError(QStringLiteral("You have already checked in today"));
            // Never reached, but co_return makes the lambda a coroutine. The exception is then
            // kept in the task and surfaces where it is awaited; without this line it would escape
            // from the call itself.
            co_return QString();
        };
    } else {
        // The offered scene gets this answer as well, though the page does not ask for it there;
        // it serves a check-in started by hand.
        answer = []() -> QCoro::Task<QString> { co_return QStringLiteral("Check-in successful, you got 768 MB"); };
    }
    holder->controller = new dashboard::CheckinController(
        answer, *holder->preferences, QStringLiteral("checkin_last_shown_date"), Clock::system(), holder);
    dashboard::CheckinController* controller = holder->controller;
    // The dialog opens first and the check-in starts after it, both on the same controller, so the
    // dialog follows the change from offer to result.
    ctx.afterShow([navigator, controller, scene] {
        detached(dashboard::showCheckinDialog(navigator, controller), navigator);
        if (scene != CheckinScene::offered) {
            detached(controller->doCheckIn(), controller);
        }
    });
    // offered is ready at once. The other two wait for a result text, which the refusal has to
    // produce too, or the failed page would keep waiting.
    ctx.waitFor([controller, scene] { return scene == CheckinScene::offered || controller->resultText().has_value(); });
    return navigator;
}

// The sheet's own tiles over stand-in state, as the running client builds them; the address check is not run.
struct FeatureState : QObject {
    std::unique_ptr<state::Container> container;
    // Before the preferences for the same reason as in CheckinState: the store goes first, then
    // its directory.
    QTemporaryDir dir;
    std::unique_ptr<storage::Preferences> preferences;
};

QWidget* featureSheetPage(PageContext& ctx)
{
    ensureTexts();
    navigation::Navigator* navigator = pageBehind(ctx, QStringLiteral("Dashboard"));
    auto* scene = new FeatureState;
    // A child of the navigator, so it is deleted with it and needs no destroyed connection as the
    // other pages have.
    scene->setParent(navigator);
    scene->container = std::make_unique<state::Container>(QList<state::Override>{
        providers::localIpProvider.overrideWithValue(std::optional<QString>(QStringLiteral("192.168.31.24")))});
    scene->preferences = std::make_unique<storage::Preferences>(scene->dir.filePath(QStringLiteral("prefs.json")));
    state::Container* container = scene->container.get();
    // Sets the detected address and country directly on the notifier, before the sheet exists, so
    // its tile starts with a finished result.
    container->notifier(providers::networkDetectionProvider)
        .setState(NetworkDetectionState{false, IpInfo{QStringLiteral("203.0.113.47"), QStringLiteral("jp")}});
    ctx.afterShow([navigator, scene, container] {
        screen::ScreenContext context;
        context.container = container;
        dashboard::FeatureTileFactory tiles = [scene, container, context](DashboardWidget widget,
                                                                          QWidget* parent) -> QWidget* {
            if (widget == DashboardWidget::networkDetection) {
                return new dashboard::NetworkDetectionTile(*container, {}, {}, parent);
            }
            if (widget == DashboardWidget::campusNetwork) {
                // Made anew whenever this tile is requested, but on the page's one preference
                // store, so the instances share what is saved there.
                auto* network = new dashboard::CampusNetwork(*container, *scene->preferences, {}, scene);
                return new dashboard::CampusNetworkTile(network, parent);
            }
            return dashboard::buildDashboardTile(widget, context, parent);
        };
        // Holds copies of context and tiles, since the sheet may call it after this callback has
        // returned and its locals are gone.
        navigation::SheetBuilder builder = [context, tiles](QWidget* parent, navigation::SheetType type) {
            return dashboard::buildFeatureSheet(context, tiles, parent, type);
        };
        detached(navigation::showSheet(navigator, builder), navigator);
    });
    return navigator;
}

} // namespace

KORVEL_GALLERY_PAGE("dashboard-notices-bar", "Dashboard: notice bar and banner carousel", barAndCarouselPage);
KORVEL_GALLERY_PAGE("dashboard-notices-popup", "Dashboard: notice pop-up", noticePopupPage);
// checkinPage also needs a scene, so a lambda fixes it; the pages that take only the context are
// passed directly.
KORVEL_GALLERY_PAGE("dashboard-notices-checkin", "Dashboard: daily check-in offered",
                    [](PageContext& ctx) { return checkinPage(ctx, CheckinScene::offered); });
KORVEL_GALLERY_PAGE("dashboard-notices-checkin-failed", "Dashboard: daily check-in failed",
                    [](PageContext& ctx) { return checkinPage(ctx, CheckinScene::failed); });
KORVEL_GALLERY_PAGE("dashboard-notices-checkin-done", "Dashboard: daily check-in done",
                    [](PageContext& ctx) { return checkinPage(ctx, CheckinScene::done); });
KORVEL_GALLERY_PAGE("dashboard-notices-features", "Dashboard: feature sheet", featureSheetPage);

} // namespace korvel::gallery
