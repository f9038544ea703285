#pragma once

// The support screens: tickets, the More page, the notice centre, the knowledge centre and the customer-service chat pages.

#include "pages/screen/screen_context.h"

namespace korvel::support {

// The ticket list.
inline const navigation::RouteName kTicketsRoute{QStringLiteral("/tickets")};
// One ticket's conversation; pushed with the ticket id.
inline const navigation::RouteName kTicketDetailRoute{QStringLiteral("/ticket_detail")};
// The notice centre.
inline const navigation::RouteName kNoticesRoute{QStringLiteral("/notices")};
// The knowledge centre.
inline const navigation::RouteName kKnowledgeRoute{QStringLiteral("/knowledge")};
// One knowledge article; pushed with the article id.
inline const navigation::RouteName kKnowledgeArticleRoute{QStringLiteral("/knowledge_detail")};
// The chat of the configuration in force as a page of its own.
inline const navigation::RouteName kCustomerServiceRoute{QStringLiteral("/customer_service")};

// Views other screens open in their own sheets (showExtend): the ticket list (450 wide), the notice centre (400
// wide, framed for a side sheet, or as a page in the mobile layout) and the knowledge centre (450 wide, with its
// title and refresh action). The customer-service chat is kCustomerServiceView (customer_service_view.h).
inline constexpr screen::ViewName kTicketsView = screen::ViewName::tickets;
inline constexpr screen::ViewName kNoticesView = screen::ViewName::notices;
inline constexpr screen::ViewName kKnowledgeView = screen::ViewName::knowledge;

// The routes, views and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::support
