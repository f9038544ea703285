// The Tessiv documents as the knowledge centre.

#include "panel/panel_error.h"
#include "panel/panel_texts.h"
#include "panel/tessiv_http.h"

namespace korvel::panel {
namespace {

// "<failed>: HTTP <status>"
QString statusFailure(const QString& failed, int status)
{
    return failed + QStringLiteral(": HTTP ") + QString::number(status);
}

} // namespace

// Checks run from the outside in: HTTP status, null body, JSON shape, then a refusal in the
// envelope. Each later step relies on the earlier ones, because the envelope helpers are only
// handed an object here. All failures leave as a MessageError.
QCoro::Task<KnowledgeListResponse> TessivHttp::fetchKnowledgeList()
{
    RequestOptions request = jsonOpts();
    request.path = QStringLiteral("public/document/list");
    const HttpResponse response = co_await _http.fetch(std::move(request));
    if (response.statusCode != 200) {
        throw MessageError(statusFailure(texts().getKnowledgeListFailed(), response.statusCode));
    }
    const Json& body = response.data;
    if (body.is_null()) {
        throw MessageError(texts().getKnowledgeListFailedEmptyResponse());
    }
    if (!body.is_object()) {
        throw MessageError(texts().getKnowledgeListFailedFormatError());
    }
    // A panel that says "ok" beside a plain list of documents has not refused.
    if (const std::optional<QString> failure = TessivAdapters::failureMessage(body)) {
        // The refusal counts only when the envelope yields neither a map nor a list.
        if (!TessivAdapters::mapFromEnvelope(body) && !TessivAdapters::listFromEnvelope(body)) {
            throw MessageError(*failure);
        }
    }
    // An envelope in which no list is found becomes an empty set of categories here, not an error.
    co_return readRecord<KnowledgeListResponse>(
        Json{{"data", TessivAdapters::documentsEnvelopeToLegacyKnowledgeData(body)}});
}

QCoro::Task<KnowledgeDetailResponse> TessivHttp::fetchKnowledgeDetail(qint64 id, QString language)
{
    // Refused before any request goes out. The list adapter gives a row without a readable id the
    // id 0, so such an entry ends here.
    if (id < 1) {
        throw MessageError(texts().getKnowledgeDetailFailedEmptyData());
    }
    RequestOptions request = jsonOpts();
    request.path = QStringLiteral("public/document/detail");
    request.query = {{QStringLiteral("id"), QString::number(id)}};
    const HttpResponse response = co_await _http.fetch(std::move(request));
    if (response.statusCode != 200) {
        throw MessageError(statusFailure(texts().getKnowledgeDetailFailed(), response.statusCode));
    }
    const Json& body = response.data;
    if (body.is_null()) {
        throw MessageError(texts().getKnowledgeDetailFailedEmptyResponse());
    }
    if (!body.is_object()) {
        throw MessageError(texts().getKnowledgeDetailFailedFormatError());
    }
    // Worked out ahead but thrown only when the article is absent or hidden. The panel's own words
    // win over the general text.
    const QString missing = TessivAdapters::failureMessage(body).value_or(texts().getKnowledgeDetailFailedEmptyData());
    const std::optional<Json> document = TessivAdapters::mapFromEnvelope(body);
    // A hidden article is as good as none.
    if (!document || (document->contains("show") && !TessivAdapters::truthy((*document)["show"]))) {
        throw MessageError(missing);
    }
    // The language is not part of the query; it is only written into the result.
    co_return readRecord<KnowledgeDetailResponse>(
        Json{{"data", TessivAdapters::documentToLegacyKnowledgeDetail(*document, language)}});
}

} // namespace korvel::panel
