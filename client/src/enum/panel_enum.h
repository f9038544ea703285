#pragma once

// The panel's API families and how the remote configuration names them.

#include "base/enumeration.h"

#include <QString>

#include <optional>

namespace korvel {

// v2board: the classic form-encoded API (the default); tessiv: the Tessiv JSON API.
KORVEL_ENUM(PanelKind, v2board, tessiv)

// The family the remote configuration's "type" declares: the Tessiv word in any letter case, with white space,
// underscores or hyphens anywhere, selects tessiv; anything else, none included, v2board.
PanelKind panelKindFromOssType(const std::optional<QString>& type);

} // namespace korvel
