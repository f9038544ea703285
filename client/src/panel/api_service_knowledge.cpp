// The knowledge centre in both panel families: article summaries by category and one article.

#include "panel/api_service.h"
#include "panel/panel_texts.h"

namespace korvel::panel {
namespace {

// Fetches knowledge articles, as a list or one at a time, and turns a bad reply into a text for
// the user. Each public fetch packs one call per panel family together with its texts and hands
// them to runOperation. The classic calls build their request with knowledgeFetch, await it and
// pass the reply to classicKnowledgeData along with a KnowledgeTexts set. The data map that comes
// back is wrapped again and read into the response record.
struct KnowledgeTexts {
    QString failed;
    QString emptyResponse;
    QString formatError;
    QString emptyData;
};

// The classic reply's data map; a list counts as an empty map where listsAllowed.
Json classicKnowledgeData(const HttpResponse& response, const KnowledgeTexts& texts, bool listsAllowed)
{
    if (response.statusCode != 200) {
        throw MessageError(texts.failed + QStringLiteral(": HTTP ") + QString::number(response.statusCode));
    }
    const Json& body = response.data;
    if (body.is_null()) {
        throw MessageError(texts.emptyResponse);
    }
    if (!body.is_object()) {
        throw MessageError(texts.formatError);
    }
    const Json& message = jsonField(body, "message");
    const Json& data = jsonField(body, "data");
    // The panel's own message counts only when data is null, and it has to be tested before the
    // empty-data text: {"message": "x", "data": null} throws "x", while a message beside a data
    // map is ignored.
    if (!message.is_null() && data.is_null()) {
        throw MessageError(jsonValueText(message));
    }
    if (data.is_null()) {
        throw MessageError(texts.emptyData);
    }
    if (data.is_object()) {
        return data;
    }
    // Even a list with entries becomes {}, so [1, 2] is dropped here. The detail call passes
    // false, and there a list is a format error.
    if (listsAllowed && data.is_array()) {
        return Json::object();
    }
    throw MessageError(texts.formatError);
}

RequestOptions knowledgeFetch(QList<std::pair<QString, QString>> query)
{
    RequestOptions request;
    request.path = QStringLiteral("/user/knowledge/fetch");
    request.query = std::move(query);
    // Other statuses must come back as replies, because classicKnowledgeData words that failure
    // itself, for example with ": HTTP 404" at the end.
    request.acceptance = StatusAcceptance::any;
    return request;
}

QCoro::Task<KnowledgeListResponse> classicKnowledgeList(HttpClient& http, QString language)
{
    RequestOptions request = knowledgeFetch({{QStringLiteral("language"), language}});
    const HttpResponse response = co_await http.fetch(std::move(request));
    const KnowledgeTexts keys{texts().getKnowledgeListFailed(), texts().getKnowledgeListFailedEmptyResponse(),
                              texts().getKnowledgeListFailedFormatError(), texts().getKnowledgeListFailedEmptyData()};
    const Json data = classicKnowledgeData(response, keys, true);
    try {
        // The map was taken out of its data key for checking and is put back for the record
        // reader. The checks run before this try, so their more exact texts are not replaced by
        // the format error.
        co_return readRecord<KnowledgeListResponse>(Json{{"data", data}});
    } catch (const Error&) {
        throw MessageError(keys.formatError);
    }
}

QCoro::Task<KnowledgeDetailResponse> classicKnowledgeDetail(HttpClient& http, qint64 id, QString language)
{
    RequestOptions request =
        knowledgeFetch({{QStringLiteral("id"), QString::number(id)}, {QStringLiteral("language"), language}});
    const HttpResponse response = co_await http.fetch(std::move(request));
    const KnowledgeTexts keys{texts().getKnowledgeDetailFailed(), texts().getKnowledgeDetailFailedEmptyResponse(),
                              texts().getKnowledgeDetailFailedFormatError(),
                              texts().getKnowledgeDetailFailedEmptyData()};
    const Json data = classicKnowledgeData(response, keys, false);
    try {
        co_return readRecord<KnowledgeDetailResponse>(Json{{"data", data}});
    } catch (const Error&) {
        throw MessageError(keys.formatError);
    }
}

} // namespace

// The Tessiv panel serves its documents without a token: only the classic family asks for one.
QCoro::Task<KnowledgeListResponse> ApiService::fetchKnowledgeList(QString language)
{
    // The language is not passed on for the Tessiv list, though the Tessiv detail call does take
    // it.
    std::function<QCoro::Task<KnowledgeListResponse>()> tessiv = [this] { return tessivHttp().fetchKnowledgeList(); };
    std::function<QCoro::Task<KnowledgeListResponse>()> classic = [this, language] {
        return classicKnowledgeList(*_http, language);
    };
    PanelOperation operation{std::nullopt, texts().getKnowledgeListFailed()};
    if (!isTessiv()) {
        operation.notLoggedInText = texts().notLoggedInCannotGetKnowledgeList();
    }
    // This function is not a coroutine, so its locals end as soon as the task is returned; the
    // operation and both calls are moved out for that reason.
    return runOperation(std::move(operation), std::move(tessiv), std::move(classic));
}

QCoro::Task<KnowledgeDetailResponse> ApiService::fetchKnowledgeDetail(qint64 id, QString language)
{
    std::function<QCoro::Task<KnowledgeDetailResponse>()> tessiv = [this, id, language] {
        return tessivHttp().fetchKnowledgeDetail(id, language);
    };
    std::function<QCoro::Task<KnowledgeDetailResponse>()> classic = [this, id, language] {
        return classicKnowledgeDetail(*_http, id, language);
    };
    PanelOperation operation{std::nullopt, texts().getKnowledgeDetailFailed()};
    if (!isTessiv()) {
        operation.notLoggedInText = texts().notLoggedInCannotGetKnowledgeDetail();
    }
    return runOperation(std::move(operation), std::move(tessiv), std::move(classic));
}

} // namespace korvel::panel
