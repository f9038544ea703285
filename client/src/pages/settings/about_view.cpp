/*
 * Builds the about page: a header card with the version badge and the description, then a row that
 * asks the panel for an update. Presses on the badge go to the developer mode detector, which is
 * given enableDeveloperMode as its callback; a tap on the row starts checkForUpdate as a detached
 * task. The page can close while that task waits, so the task holds it by QPointer and looks again
 * after the wait.
 */
#include "pages/settings/about_view.h"

#include "assets/assets.h"
#include <korvel/build_settings.h>
#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "pages/screen/readable_colour.h"
#include "pages/settings/setting_row.h"
#include "pages/settings/setting_writes.h"
#include "providers/actions/actions.h"
#include "providers/actions/common_action.h"
#include "providers/panel_notifiers.h"
#include "ui/accent.h"
#include "ui/spacing.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::settings {

namespace {

using l10n::currentAppLocalizations;

// The header card: the accent container, rounded, two translucent circles and a grid of thin lines.
class HeaderCard : public QWidget {
public:
    explicit HeaderCard(QWidget* parent = nullptr) : QWidget(parent) { setMinimumHeight(200); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ui::Theme& theme = ui::Theme::app();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 24, 24);
        const ui::AccentRoles accent = ui::accentRoles(theme);
        p.fillPath(card, theme.color(accent.container));
        // The clip comes before the circles and the grid, which would otherwise paint over the
        // rounded corners. The circles are centred on the top left and bottom right corners, so
        // only about a quarter of each shows.
        p.setClipPath(card);
        QColor circle = theme.color(accent.onContainer);
        circle.setAlphaF(0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(circle);
        p.drawEllipse(QPointF(0, 0), 90, 90);
        p.drawEllipse(QPointF(width(), height()), 110, 110);
        QColor grid = theme.color(accent.onContainer);
        grid.setAlphaF(0.1);
        p.setPen(QPen(grid, 1));
        // Lines start on the edge itself and stop short of the far one: a card 200 high gets ten,
        // at 0, 20 and so on to 180.
        for (int y = 0; y < height(); y += 20) {
            p.drawLine(0, y, width(), y);
        }
        for (int x = 0; x < width(); x += 20) {
            p.drawLine(x, 0, x, height());
        }
    }
};

// The update card's icon in its round badge: the primary block's disc and ink, muted in the dark theme.
class RoundBadge : public QWidget {
public:
    explicit RoundBadge(QString icon, QWidget* parent = nullptr) : QWidget(parent), _icon(std::move(icon))
    {
        setFixedSize(40, 40);
        // A repaint is enough on a theme change, since paintEvent reads the colours afresh and the
        // badge stores none.
        connect(&ui::Theme::app(), &ui::Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const screen::ToneBlock block = screen::primaryBlock(ui::Theme::app());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(block.fill);
        p.drawEllipse(QRectF(rect()));
        // Centres the 22 pixel icon: (40 - 22) / 2 leaves 9 on each side. The pixel ratio is
        // passed so that the icon is drawn for the screen's real resolution.
        p.drawPixmap((width() - 22) / 2, (height() - 22) / 2,
                     assets::iconPixmap(_icon, block.ink, 22, devicePixelRatioF()));
    }

private:
    QString _icon;
};

} // namespace

// The clock is kept by reference and must outlive the badge. The detector and the long-press timer
// share it, so a test that passes its own clock drives both.
VersionBadge::VersionBadge(const QString& version, Clock& clock, std::function<void()> onEnable, QWidget* parent)
    : QWidget(parent), _clock(clock), _detector(clock, std::move(onEnable))
{
    setObjectName(QStringLiteral("versionBadge"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 16, 6);
    row->setSpacing(6);
    _icon = new LeadingIcon(QStringLiteral("verified"), false, this);
    _icon->setObjectName(QStringLiteral("versionIcon"));
    row->addWidget(_icon);
    _text = new QLabel(QStringLiteral("V") + version, this);
    _text->setObjectName(QStringLiteral("version"));
    row->addWidget(_text);
    // The icon and the text in the card's own ink (the row icons' quiet colour fell short of 3:1 on it).
    // An outline of the card's ink around the icon and text, so the version reads as a badge rather than loose
    // text; no fill of its own, which would lighten the card under the text below 4.5:1.
    setAttribute(Qt::WA_StyledBackground);
    // Run once by hand for the first look, then on each theme change. The badge is the
    // connection's context, so the captured pointers are not used after it is gone.
    const auto restyle = [this, icon = _icon, text = _text] {
        const ui::Theme& theme = ui::Theme::app();
        const ui::ColorRole ink = ui::accentRoles(theme).onContainer;
        QColor edge = theme.color(ink);
        edge.setAlphaF(0.5f);
        // The selector by object name keeps the border off the child widgets, which a bare rule
        // would reach too. HexArgb carries the half transparency set above; the default colour
        // name would drop it.
        setStyleSheet(QStringLiteral("#versionBadge { border: 1px solid %1; border-radius: 18px; }")
                          .arg(edge.name(QColor::HexArgb)));
        icon->setColorRole(ink);
        text->setFont(theme.font(ui::TextRole::titleMedium));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, theme.color(ink));
        text->setPalette(palette);
    };
    restyle();
    connect(&ui::Theme::app(), &ui::Theme::changed, this, restyle);
}

// The base handler is not called: it would ignore the event, and the release might then go to a
// parent instead of the badge. The second press of a double click arrives here too, through
// QWidget's default double click handler, so quick taps are not lost.
void VersionBadge::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    _longPressed = false;
    // The long press is reported while the button is still down, not at the release. The handle is
    // kept so that an earlier release can cancel it.
    _press = _clock.schedule(kLongPressMs, [this] {
        _longPressed = true;
        _detector.longPress();
    });
}

void VersionBadge::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (_press) {
        _press->cancel();
    }
    // One press counts as a long press or as a tap, not both. Released after 200 ms, the timer is
    // cancelled and a tap is sent; released after 700 ms, the long press already went out at 500
    // and no tap follows.
    if (!_longPressed) {
        _detector.tap();
    }
    _longPressed = false;
}

void VersionBadge::hideEvent(QHideEvent* event)
{
    // Taps made before the page was hidden are not to count towards a gesture after it is shown
    // again.
    _detector.reset();
    QWidget::hideEvent(event);
}

void enableDeveloperMode(const PageEnv& env)
{
    updateAppSetting(*env.container, [](AppSettingProps& s) { s.developerMode = true; });
    // The setting is written either way; without a global state there is only no message.
    if (env.globalState) {
        env.globalState->showNotifier(currentAppLocalizations().developerModeEnableTip());
    }
}

// Both parameters are taken by value because they must live in the coroutine's frame: the tap
// handler that started the check returns at the first wait.
QCoro::Task<> checkForUpdate(PageEnv env, QPointer<QWidget> view)
{
    if (!view || !env.globalState || !env.actions) {
        co_return;
    }
    const l10n::AppLocalizations& l = currentAppLocalizations();
    try {
        const providers::PanelCalls calls = env.container->read(providers::panelCallsProvider);
        std::function<QCoro::Task<std::optional<Json>>()> task = calls.checkForUpdate;
        app::SafeRunOptions options;
        options.title = l.checkUpdate();
        const std::optional<std::optional<Json>> result =
            co_await env.globalState->safeRun<std::optional<Json>>(task, options);
        // The page may have closed during the wait. The answer is then dropped, as there is no
        // screen left that asked for it.
        if (!view) {
            co_return;
        }
        // The outer optional is safeRun's, the inner one the panel's. An empty outer becomes an
        // empty inner, so the handler meets a single form of "no answer"; a reply passes through
        // unchanged.
        co_await env.actions->common().checkUpdateResultHandle(result.value_or(std::nullopt));
    } catch (...) {
        // Reached by a failure of the call or of the handling of its result. The text goes out
        // through the global state, which does not need the page.
        const QString text = withoutExceptionWord(errorText(std::current_exception()));
        env.globalState->showNotifier(l.checkError() + QStringLiteral(": ") + text);
    }
}

AboutView::AboutView(const QString& title, QWidget* body, VersionBadge* badge, QLabel* description, QWidget* parent)
    : widgets::BaseScaffold(title, body, {}, parent), _badge(badge), _description(description)
{
}

AboutView* aboutView(const PageEnv& env, QWidget* parent, Clock& clock)
{
    const l10n::AppLocalizations& l = currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(ui::spacing::page, ui::spacing::page, ui::spacing::page, ui::spacing::page);
    column->setSpacing(16);

    auto* header = new HeaderCard(body);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 32, 24, 32);
    headerColumn->setSpacing(30);
    // The package info's version comes first; the version built into the client stands in while
    // there is no global state or no package info.
    const QString version = env.globalState && env.globalState->packageInfo() ? env.globalState->packageInfo()->version
                                                                              : QString::fromUtf8(AppVersion);
    // The callback copies env, since the badge outlives this function; what env points to must
    // outlive the badge.
    auto* badge = new VersionBadge(
        version, clock, [env] { enableDeveloperMode(env); }, header);
    headerColumn->addWidget(badge, 0, Qt::AlignHCenter);
    auto* description = new QLabel(l.desc(), header);
    description->setObjectName(QStringLiteral("description"));
    const auto restyle = [description] {
        const ui::Theme& theme = ui::Theme::app();
        description->setFont(theme.font(ui::TextRole::bodyLarge));
        QPalette palette = description->palette();
        palette.setColor(QPalette::WindowText, theme.color(ui::accentRoles(theme).onContainer));
        description->setPalette(palette);
    };
    restyle();
    // The description is the connection's context, so the restyling ends with the label it
    // captures.
    QObject::connect(&ui::Theme::app(), &ui::Theme::changed, description, restyle);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    headerColumn->addWidget(description);
    column->addWidget(header);
    column->addWidget(new widgets::Divider);

    // The check needs the page to know whether it is still shown; the page is made below.
    auto shownPage = std::make_shared<QPointer<QWidget>>();
    widgets::ListItemProps row;
    row.leading = new RoundBadge(QStringLiteral("system_update"));
    QLabel* title = widgets::ListItem::titleText(l.checkUpdate());
    title->setObjectName(QStringLiteral("title"));
    row.title = title;
    auto* forward = new LeadingIcon(QStringLiteral("chevron_right"));
    forward->setObjectName(QStringLiteral("opens"));
    row.trailing = forward;
    // The page does not exist yet, so the handler shares a cell that is filled in once the page is
    // made below. Capturing the QPointer by value here would keep it null, and taps would do
    // nothing.
    row.onTap = [env, shownPage] {
        if (*shownPage) {
            auto task = checkForUpdate(env, *shownPage);
            detached(std::move(task), shownPage->data());
        }
    };
    auto* update = new widgets::ListItem(std::move(row), env.globalState);
    update->setObjectName(QStringLiteral("checkUpdate"));
    column->addWidget(update);
    // Takes the height left over, so the card and the row stay at the top of a tall window.
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's width, so the description wraps instead of keeping the
    // width it first asked for.
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    auto* page = new AboutView(l.about(), scroll, badge, description, parent);
    *shownPage = page;
    return page;
}

} // namespace korvel::settings
