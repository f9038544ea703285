#pragma once

// TessivHttp: the transport of the Tessiv panel API over the panel client's own HTTP client (same base URL,
// headers, token and replay chain). Paths are relative to the Tessiv API root ("auth/...", "common/...",
// "public/..."); replies come in an envelope that call() unwraps. The operations of the panel build on call()
// and convert its data into the classic shapes; the caches below are theirs.

#include "panel/http_client.h"
#include "panel/tessiv_adapters.h"

#include <QString>

#include <optional>

namespace korvel::panel {

class TessivHttp {
public:
    // How an envelope is recognised as a failure; each fails with the envelope's failure text.
    enum class EnvelopeCheck {
        textWithoutData,  // a failure text while "data" is absent or null
        textOnFailedCode, // a failure text in an envelope whose code is not ok
        textOnBadStatus,  // a failure text while the status is not 200
    };
    enum class DataShape { list, map };

    // Not owned; the panel client's.
    explicit TessivHttp(HttpClient& http);

    HttpClient& http() { return _http; }

    // JSON request, every status accepted.
    static RequestOptions jsonOpts();
    // jsonOpts() that the replay chain must never send twice.
    static RequestOptions mutatingJsonOpts();

    // Sends the request and gives the envelope's data: with status 200, the list or map the envelope holds.
    // Fails with the envelope's failure text as the check finds it, else with failedText.
    QCoro::Task<Json> call(RequestOptions request, EnvelopeCheck check, DataShape shape, QString failedText);

    // Forgets the site configuration and its base, the subscribe catalogue and its language, and the last
    // user subscription.
    void clearCaches();

    // A copy of the site configuration of the current base URL: the cached one, else read from
    // "common/site/config". Fails with the text of getWithdrawConfigFailedServerError when it cannot be had.
    QCoro::Task<Json> loadSiteConfigForWithdraw();

    // The "data" of the last good site configuration reply, and the base URL it was read under.
    std::optional<Json> siteConfig;
    std::optional<QString> siteConfigBase;
    // The converted plan catalogue, and the language it was read in.
    std::optional<Json> subscribeCatalogue;
    std::optional<QString> catalogueLanguage;

    // The current user subscription's id and raw row, process-wide.
    static inline std::optional<qint64> lastUserSubscribeId;
    static inline std::optional<Json> lastUserSubscribeRow;

private:
    HttpClient& _http;
};

} // namespace korvel::panel
