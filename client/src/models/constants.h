#pragma once

// The client's shared constants and the small rules beside them: the delay-test URL, the accent colour,
// subscription and asset URLs on the current panel host, panel error texts, screen measures. The core's pipe
// name lives with the core control (core/desktop/core_session.h).
// Invalid remote or user values are logged with a fixed text and replaced, never raised.

#include "models/config.h"

#include <QList>
#include <QMarginsF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvel {

inline constexpr qint64 kDefaultPrimaryColor = 0xFF1976D2;
// The seed colours of the factory theme, in order.
QList<qint64> factoryPrimaryColors();

// Height of the custom window header on the desktop.
inline constexpr double kHeaderHeight = 40.0;
// The backdrop blur behind sheets and the common dialog: 5 by 5, edges mirrored.
inline constexpr double kCommonFilterBlur = 5.0;
// The platform's text scale factor at start (Windows' "make text bigger"); 1.0 where there is none.
double defaultTextScaleFactor();
// 16 on every side, scaled by num_ext::mAp at the theme's text scale: info headers, common cards, some dashboard
// cards.
QMarginsF baseInfoEdgeInsets(double textScale);
// Left 16, top 24, right 8, bottom 8, each scaled by num_ext::mAp: list section headers.
QMarginsF listHeaderPadding(double textScale);
// rows x (ap(80) + mAp(14)) - mAp(14), never below 0: the height of a dashboard card.
double getWidgetHeight(double rows, double textScale);

// The current API base URL, absent until the panel client selects, restores or changes its host.
std::optional<QString> currentApiBaseUrl();
void setCurrentApiBaseUrl(const std::optional<QString>& url);

// The text of a message key in the current language (the localisation's lookup); none, and empty answers, take
// no part in the matchers below.
using MessageLookup = std::function<QString(const QString& key)>;

// The user's URL when set and valid, else the remote one when valid, else the built-in default.
QString resolveTestUrl(const std::optional<QString>& remoteTestUrl,
                       const std::optional<QString>& userTestUrl = std::nullopt);
// "#123", "123", "112233", "80FF0000", "0x1976D2" (taken as it stands, no alpha added); none when invalid.
std::optional<qint64> parseOssPrimaryColor(const std::optional<QString>& text);
bool isFactoryTheme(const ThemeProps& theme);
// The remote colour shows only while the user keeps the factory theme.
std::optional<qint64> resolveEffectivePrimaryColor(const std::optional<QString>& remoteColor, const ThemeProps& theme);

// The subscription URL moved onto the current API host (scheme, host and port of the base; path, query and
// fragment of the URL; user information dropped). Unchanged without a base or when the host already matches.
QString replaceSubscribeUrlDomain(const QString& url);
// The host names a subscription may come from: the remote configuration's API hosts (absent when none is
// loaded, which gives an empty list), then the current API base, each once, in lower case.
QStringList ossApiHostsForSubscribe(const std::optional<QStringList>& remoteApiHosts);
// An absolute URL, or a path on the current API host's origin; none without a base.
std::optional<QString> resolvePanelStaticAssetUrl(const std::optional<QString>& path);

// The panel's Chinese wording, or the texts of the current language.
bool messageIndicatesPendingOrder(const QString& message, const MessageLookup& texts);
// errorText: the error's text form.
bool isSubscriptionPlanNotExistError(const QString& errorText, const MessageLookup& texts);

} // namespace korvel
