// Status views: the six empty states, a failure and an empty list in the house form, the loading mark, a
// greyed-out and a frozen control, the icon slot.

#include "gallery.h"

#include "widgets/status_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

QWidget* statusPage(PageContext& ctx)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(16);
    const int columns = ctx.isMobile() ? 1 : 3;
    // Equal columns: each view centres itself in its own, so the pictures line up at even steps.
    for (int c = 0; c < columns; ++c) {
        grid->setColumnStretch(c, 1);
    }
    const std::pair<widgets::EmptyIllustration, const char*> kinds[] = {
        {widgets::EmptyIllustration::log, "No logs"},   {widgets::EmptyIllustration::proxy, "No proxies"},
        {widgets::EmptyIllustration::data, "No data"},  {widgets::EmptyIllustration::script, "No scripts"},
        {widgets::EmptyIllustration::rule, "No rules"}, {widgets::EmptyIllustration::connection, "No connections"},
    };
    int n = 0;
    for (const auto& [kind, caption] : kinds) {
        auto* status = new widgets::NullStatus(QString::fromLatin1(caption), new widgets::IllustrationView(kind));
        status->setMinimumHeight(300);
        grid->addWidget(status, n / columns, n % columns);
        ++n;
    }
    // The house form of a failure and of an empty list.
    auto* failure =
        new widgets::StatusMessage(widgets::StatusTone::error, QStringLiteral("error_outline"),
                                   QStringLiteral("Failed to get the order list: the server did not answer in time"));
    failure->addAction(QStringLiteral("Retry"), QStringLiteral("refresh"), QStringLiteral("retry"));
    auto* none = new widgets::StatusMessage(widgets::StatusTone::empty, QStringLiteral("search_off"),
                                            QStringLiteral("No available plan"));
    none->setDetail(QStringLiteral("Please try switching to another category"));
    for (widgets::StatusMessage* message : {failure, none}) {
        message->setMinimumHeight(300);
        grid->addWidget(message, n / columns, n % columns);
        ++n;
    }
    auto* tools = new QWidget;
    auto* row = new QHBoxLayout(tools);
    auto* loading = new widgets::CommonCircleLoading;
    loading->setFixedSize(48, 48);
    row->addWidget(loading);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(60);
    row->addWidget(new widgets::DisabledMask(slider, true), 1);
    auto* frozen = new QSlider(Qt::Horizontal);
    frozen->setValue(30);
    row->addWidget(new widgets::ActivateBox(frozen, false), 1);
    row->addWidget(new widgets::PackageIcon(QStringLiteral("com.example.app")));
    grid->addWidget(tools, n / columns + 1, 0, 1, columns);
    scroll->setWidget(content);
    return scroll;
}

KORVEL_GALLERY_PAGE("widgets-status", "Widgets: status views", statusPage);

} // namespace
} // namespace korvel::gallery
