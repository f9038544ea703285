#pragma once

// The support screens: tickets, the More page, the notice centre, the knowledge centre and the customer-service chat pages.

#include "pages/screen/screen_context.h"

namespace korvel::support {

// The ticket list.
inline const QString kTicketsRoute = QStringLiteral("/tickets");
// One ticket's conversation; pushed with the ticket id.
inline const QString kTicketDetailRoute = QStringLiteral("/ticket_detail");
// The notice centre.
inline const QString kNoticesRoute = QStringLiteral("/notices");
// The knowledge centre.
inline const QString kKnowledgeRoute = QStringLiteral("/knowledge");
// One knowledge article; pushed with the article id.
inline const QString kKnowledgeArticleRoute = QStringLiteral("/knowledge_detail");

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::support
