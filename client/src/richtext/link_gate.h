#pragma once

// Links from the panel, the remote configuration and rich texts open only with the schemes http and https (and
// mailto where an e-mail address is meant); anything else is refused and logged, never handed to the desktop.

#include <QUrl>

#include <functional>

namespace korvel::richtext {

enum class LinkSchemes { web, webAndMail };

bool isOpenableLink(const QUrl& url, LinkSchemes schemes = LinkSchemes::web);

// Hands an openable link to the opener (the desktop's by default) and gives its answer; a refused link is logged
// with its scheme only and gives false.
bool openExternalLink(const QUrl& url, LinkSchemes schemes = LinkSchemes::web,
                      const std::function<bool(const QUrl&)>& opener = {});

} // namespace korvel::richtext
