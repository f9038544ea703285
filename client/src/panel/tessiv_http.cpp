/*
 * Sends requests to the panel and turns each enveloped reply into its data or a thrown
 * MessageError. A caller builds its options from jsonOpts() or mutatingJsonOpts(), then hands them
 * to call() with the failure test and data shape it expects. Since every status is accepted as a
 * reply, a refusal's text can be read before the status is judged.
 */
#include "panel/tessiv_http.h"

#include "panel/api_retry_policy.h"
#include "panel/panel_error.h"

namespace korvel::panel {

TessivHttp::TessivHttp(HttpClient& http) : _http(http) {}

RequestOptions TessivHttp::jsonOpts()
{
    RequestOptions options;
    options.contentType = kJsonContentType;
    options.acceptance = StatusAcceptance::any;
    return options;
}

RequestOptions TessivHttp::mutatingJsonOpts()
{
    RequestOptions options = jsonOpts();
    options.extra.insert(kNoRetry, true);
    return options;
}

QCoro::Task<Json> TessivHttp::call(RequestOptions request, EnvelopeCheck check, DataShape shape, QString failedText)
{
    const HttpResponse response = co_await _http.fetch(std::move(request));
    const Json& body = response.data;
    const std::optional<QString> failure = TessivAdapters::failureMessage(body);
    if (failure) {
        bool failed = false;
        switch (check) {
        case EnvelopeCheck::textWithoutData:
            failed = !body.contains("data") || body["data"].is_null();
            break;
        case EnvelopeCheck::textOnFailedCode:
            failed = !TessivAdapters::isOkEnvelope(body);
            break;
        case EnvelopeCheck::textOnBadStatus:
            failed = response.statusCode != 200;
            break;
        }
        // A text that the check does not count as a failure is ignored: under textWithoutData, a
        // message beside real data falls through to the status test below.
        if (failed) {
            throw MessageError(*failure);
        }
    }
    if (response.statusCode == 200) {
        const std::optional<Json> data =
            shape == DataShape::list ? TessivAdapters::listFromEnvelope(body) : TessivAdapters::mapFromEnvelope(body);
        if (data) {
            co_return *data;
        }
    }
    throw MessageError(failedText);
}

void TessivHttp::clearCaches()
{
    siteConfig.reset();
    siteConfigBase.reset();
    subscribeCatalogue.reset();
    catalogueLanguage.reset();
    // These two are static, so clearing one instance's caches forgets the subscription for every
    // instance.
    lastUserSubscribeId.reset();
    lastUserSubscribeRow.reset();
}

} // namespace korvel::panel
