/*
 * Builds the table through which the rest of the client opens the support pages: routes with an
 * argument, views for sheets, and one home tab. Nothing is shown or created when the table is
 * built; each entry holds a factory that runs when its page is wanted. The factories wrapped in
 * needsPanel make a new SupportEnv from the context they are given and pass it to the page, while
 * the customer-service ones hand the context on as it is.
 */
#include "pages/support/support_screens.h"

#include "navigation/page_route.h"
#include "pages/support/customer_service_view.h"
#include "pages/support/knowledge_pages.h"
#include "pages/support/more_page.h"
#include "pages/support/notice_page.h"
#include "pages/support/support_env.h"
#include "pages/support/ticket_detail_page.h"
#include "pages/support/ticket_list_page.h"

#include <tuple>

namespace korvel::support {
namespace {

// Every page needs the panel client; without an application there is nothing to show.
template <class Build>
auto needsPanel(Build build)
{
    // The wrapper fits both kinds of factory: routes call it with context, argument and parent,
    // views and tabs with context and parent only. The trailing pack takes up the difference.
    return [build](const screen::ScreenContext& context, auto&&... rest) -> QWidget* {
        if (!context.application) {
            // The parent is the last argument in both forms: index 1 of two for a route, index 0
            // of one for a view or tab. The caller gets an empty widget under that parent instead
            // of a null pointer.
            return new QWidget(std::get<sizeof...(rest) - 1>(std::forward_as_tuple(rest...)));
        }
        return build(context, rest...);
    };
}

} // namespace

// The page factories capture nothing, so an entry can be run again and gives a separate page each
// time.
screen::Screens screens()
{
    using screen::ScreenContext;
    screen::Screens all;
    all.routes << screen::ScreenRoute{
        kTicketsRoute, needsPanel([](const ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
            return new TicketListPage(SupportEnv::fromContext(context), parent);
        })};
    all.routes << screen::ScreenRoute{
        kTicketDetailRoute,
        needsPanel([](const ScreenContext& context, const QVariant& argument, QWidget* parent) -> QWidget* {
            // The id travels as a QVariant. One that is missing or not a number converts to 0, and
            // the page is then built for id 0.
            return new TicketDetailPage(argument.toLongLong(), navigation::SheetType::page,
                                        SupportEnv::fromContext(context), parent);
        })};
    all.routes << screen::ScreenRoute{
        kNoticesRoute, needsPanel([](const ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
            return new NoticePage(navigation::SheetType::page, SupportEnv::fromContext(context), parent);
        })};
    all.routes << screen::ScreenRoute{
        kKnowledgeRoute, needsPanel([](const ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
            return new KnowledgeCenterPage(SupportEnv::fromContext(context), false, parent);
        })};
    all.routes << screen::ScreenRoute{
        kKnowledgeArticleRoute,
        needsPanel([](const ScreenContext& context, const QVariant& argument, QWidget* parent) -> QWidget* {
            // The article id is converted in the same way as the ticket id above.
            return new KnowledgeDetailPage(argument.toLongLong(), SupportEnv::fromContext(context), false, parent);
        })};
    // Not wrapped in needsPanel, so customerServiceForContext is called even when the context has
    // no application.
    all.routes << screen::ScreenRoute{kCustomerServiceRoute,
                                      [](const ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
                                          return customerServiceForContext(context, false, parent);
                                      }};
    all.views << screen::ScreenView{kCustomerServiceView, [](const ScreenContext& context, QWidget* parent) {
                                        return customerServiceForContext(context, false, parent);
                                    }};
    all.views << screen::ScreenView{kTicketsView,
                                    needsPanel([](const ScreenContext& context, QWidget* parent) -> QWidget* {
                                        return new TicketListPage(SupportEnv::fromContext(context), parent);
                                    })};
    all.views << screen::ScreenView{kNoticesView,
                                    needsPanel([](const ScreenContext& context, QWidget* parent) -> QWidget* {
                                        // The sheet's own frame beside the rail, a page of its own in the mobile layout.
                                        const navigation::SheetType type = parent && navigation::isMobileView(parent)
                                                                               ? navigation::SheetType::page
                                                                               : navigation::SheetType::sideSheet;
                                        // The frame is picked once, when the view is built.
                                        // Without a parent there is no layout to ask, so the side
                                        // sheet is used.
                                        return new NoticePage(type, SupportEnv::fromContext(context), parent);
                                    })};
    all.views << screen::ScreenView{kKnowledgeView,
                                    needsPanel([](const ScreenContext& context, QWidget* parent) -> QWidget* {
                                        return new KnowledgeCenterPage(SupportEnv::fromContext(context), false, parent);
                                    })};
    all.tabs << screen::TabPage{PageLabel::more,
                                needsPanel([](const ScreenContext& context, QWidget* parent) -> QWidget* {
                                    return new MorePage(SupportEnv::fromContext(context), parent);
                                })};
    return all;
}

} // namespace korvel::support
