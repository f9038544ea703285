// The plan list and one plan with its billing options, in both panel families, through the request gate.

#include "panel/api_service.h"
#include "panel/panel_texts.h"
#include "util/common_print.h"

namespace korvel::panel {
namespace {

// The classic panel's own words for a plan that does not exist, compared, never shown.
const QString kPlanMissingMessage = QStringLiteral("订阅计划不存在");

// The whole text must match exactly. If the panel words it differently, fetchPlanDetail falls
// through to its format or status error.
bool saysPlanMissing(const Json& body)
{
    return body.is_object() && body.contains("message") && !body["message"].is_null()
           && jsonValueText(body["message"]) == kPlanMissingMessage;
}

} // namespace

QCoro::Task<PlanResponse> ApiService::fetchPlans()
{
    // The token check sits inside the call, so it is made when executeRequest runs it and not when
    // it is handed over.
    std::function<QCoro::Task<PlanResponse>(std::shared_ptr<CancelToken>)> call =
        [this](std::shared_ptr<CancelToken> cancelToken) -> QCoro::Task<PlanResponse> {
        if (!getToken()) {
            throw MessageError(texts().notLoggedInCannotGetData());
        }
        // The cancel token goes only to the classic request; the Tessiv call is made without it.
        if (isTessiv()) {
            const PlanResponse plans = co_await tessivHttp().fetchPlans();
            co_return plans;
        }
        RequestOptions request;
        request.path = QStringLiteral("/user/plan/fetch");
        request.acceptance = StatusAcceptance::belowServerError;
        request.cancelToken = std::move(cancelToken);
        const HttpResponse response = co_await _http->fetch(std::move(request));
        // Only the outer shape is tested here. Whether the object really holds plans is left to
        // the record reader.
        if (!response.data.is_object()) {
            throw MessageError(texts().gettingPlanInfoFailed());
        }
        co_return readRecord<PlanResponse>(response.data);
    };
    // The call is a local of this coroutine, so awaiting here keeps it and its captures alive
    // until the result is in.
    const PlanResponse plans = co_await executeRequest(call);
    co_return plans;
}

QCoro::Task<PlanDetail> ApiService::fetchPlanDetail(qint64 planId)
{
    std::function<QCoro::Task<PlanDetail>(std::shared_ptr<CancelToken>)> call =
        [this, planId](std::shared_ptr<CancelToken> cancelToken) -> QCoro::Task<PlanDetail> {
        if (!getToken()) {
            throw MessageError(texts().notLoggedInCannotGetData());
        }
        Json plan;
        if (isTessiv()) {
            plan = co_await tessivHttp().fetchPlanDetailJson(planId);
        } else {
            RequestOptions request;
            request.path = QStringLiteral("/user/plan/fetch");
            request.query = {{QStringLiteral("id"), QString::number(planId)}};
            request.acceptance = StatusAcceptance::belowServerError;
            request.cancelToken = std::move(cancelToken);
            const HttpResponse response = co_await _http->fetch(std::move(request));
            const Json& body = response.data;
            // The order of the cases matters. A 200 with data wins even if a message comes along;
            // then the panel's missing-plan message counts under whatever status it arrived with;
            // then a 200 without data is a format error. What is left ends with its status, such
            // as ": 404".
            if (response.statusCode == 200 && body.is_object() && body.contains("data") && !body["data"].is_null()) {
                // Data of another kind, such as a list or a number, becomes {} and is left for the
                // record reader to judge.
                plan = body["data"].is_object() ? body["data"] : Json::object();
            } else if (saysPlanMissing(body)) {
                throw MessageError(texts().subscriptionPlanNotExist());
            } else if (response.statusCode == 200) {
                throw MessageError(texts().getPlanDetailFailedFormatError());
            } else {
                throw MessageError(texts().getPlanDetailFailed() + QStringLiteral(": ")
                                   + QString::number(response.statusCode));
            }
        }
        try {
            co_return readRecord<PlanDetail>(plan);
        } catch (const std::exception& e) {
            // The reader's reason goes to the log only; the user gets the general text thrown
            // below.
            CommonPrint::log(QStringLiteral("Plan detail unreadable: %1").arg(QString::fromUtf8(e.what())));
        }
        throw MessageError(texts().parsePlanDetailFailed());
    };
    const PlanDetail detail = co_await executeRequest(call);
    co_return detail;
}

} // namespace korvel::panel
