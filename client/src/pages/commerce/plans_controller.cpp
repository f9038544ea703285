/*
 * Fetches the plans from the panel and turns each reply into what the cards draw: price options
 * and parsed descriptions keyed by plan id, plus sublists for the periodic and one-time filters.
 * Both fetching coroutines set a busy mark, await callPanel, clear the mark, and then store the
 * result or report the failure. Readers are told of new state by signals, and what needs a window
 * goes through the host. Old plans stay readable during a reload, because the caches are replaced
 * only once a good reply has arrived.
 */
#include "pages/commerce/plans_controller.h"

#include "l10n/app_localizations.h"
#include "pages/screen/panel_call.h"
#include "panel/api_service.h"

#include <QPointer>

namespace korvel::commerce {
namespace {

using l10n::texts;

// A free coroutine with parameters by value: its frame holds its own copies, so it does not depend
// on the captures of the lambda that started it.
QCoro::Task<> expireThroughHost(QPointer<PlansController> controller, PlansHost* host)
{
    if (controller) {
        co_await host->sessionExpired();
    }
}

} // namespace

// Tries JSON first and falls back to HTML. `[{"feature":"5 GB"}]` gives one feature line,
// `{"description":"Hi","features":[]}` gives the HTML "Hi", and `<p>Hi</p>` fails to parse and is
// kept as it came.
ParsedContent parsePlanContent(const QString& content)
{
    const QString trimmed = content.trimmed();
    if (trimmed.isEmpty()) {
        return HtmlContent{};
    }
    Json decoded;
    try {
        decoded = parseJson(trimmed);
    } catch (...) {
        return HtmlContent{content};
    }
    // A bare list counts as features even when empty; inside an object an empty list is passed
    // over in favour of the description.
    if (decoded.is_array()) {
        return FeatureContent{decoded, std::nullopt};
    }
    if (decoded.is_object()) {
        std::optional<QString> description;
        if (decoded.contains("description") && !decoded["description"].is_null()) {
            const QString text = jsonValueText(decoded["description"]).trimmed();
            if (!text.isEmpty()) {
                description = text;
            }
        }
        // A missing key yields the null default, which fails the array test below just as a
        // wrongly typed value does.
        const Json features = decoded.value("features", Json());
        if (features.is_array() && !features.empty()) {
            return FeatureContent{features, description};
        }
        if (description) {
            return HtmlContent{*description};
        }
    }
    return HtmlContent{content};
}

std::optional<QString> featureLineText(const Json& element)
{
    if (!element.is_object()) {
        return std::nullopt;
    }
    const auto feature = element.find("feature");
    if (feature != element.end() && !feature->is_null()) {
        const QString text = jsonValueText(*feature).trimmed();
        if (!text.isEmpty()) {
            return text;
        }
    }
    const auto label = element.find("label");
    if (label != element.end() && !label->is_null()) {
        return jsonValueText(*label);
    }
    // Empty text still makes a line on the card, whereas nullopt makes the card skip the element.
    return QString();
}

QList<PlanPriceOption> priceOptionsFor(const Plan& plan)
{
    // Borrows the optional from the plan, so a Period must not outlive it.
    struct Period {
        const std::optional<qint64>& price;
        QString label;
        qint64 months;
        const char* type;
    };
    const Period periods[] = {
        {plan.monthPrice, texts().month(), 1, "month_price"},
        {plan.quarterPrice, texts().quarter(), 3, "quarter_price"},
        {plan.halfYearPrice, texts().halfYear(), 6, "half_year_price"},
        {plan.yearPrice, texts().year(), 12, "year_price"},
        {plan.twoYearPrice, texts().twoYear(), 24, "two_year_price"},
        {plan.threeYearPrice, texts().threeYear(), 36, "three_year_price"},
        {plan.onetimePrice, texts().oneTime(), 0, "onetime_price"},
    };
    QList<PlanPriceOption> options;
    for (const Period& p : periods) {
        // Tests presence, not amount: a price of 0 is still an option. With only monthPrice and
        // yearPrice set, the result has two entries, with 1 and 12 months.
        if (p.price) {
            options.append({p.label, u'/' + p.label, *p.price, p.months, QString::fromLatin1(p.type)});
        }
    }
    return options;
}

// A plan with both kinds of price passes this test and hasOnetimePrice(), and so appears under
// both filters.
bool hasPeriodicPrice(const Plan& plan)
{
    return plan.monthPrice || plan.quarterPrice || plan.halfYearPrice || plan.yearPrice || plan.twoYearPrice
           || plan.threeYearPrice;
}

bool hasOnetimePrice(const Plan& plan) { return plan.onetimePrice.has_value(); }

PlansController::PlansController(panel::ApiService& api, PlansHost& host, QObject* parent)
    : QObject(parent), _api(api), _host(host)
{
}

const QList<Plan>& PlansController::plans(PlanFilter filter) const
{
    switch (filter) {
    case PlanFilter::periodic:
        return _periodicPlans;
    case PlanFilter::onetime:
        return _onetimePlans;
    case PlanFilter::all:
        break;
    }
    return _allPlans;
}

std::optional<ParsedContent> PlansController::content(qint64 planId) const
{
    const auto it = _contentById.constFind(planId);
    return it == _contentById.constEnd() ? std::nullopt : std::optional<ParsedContent>(*it);
}

screen::PanelCallSetup PlansController::panelCallSetup(const char* doing)
{
    screen::PanelCallSetup setup;
    // The host is the page that holds this controller: it is asked only while the controller is there.
    setup.sessionExpired = [self = QPointer(this), host = &_host] { return expireThroughHost(self, host); };
    setup.doing = QString::fromLatin1(doing);
    return setup;
}

QCoro::Task<> PlansController::fetchPlans()
{
    // Loading is set and the old error dropped before the signal, so a slot that reads the
    // controller sees both changes together.
    _isLoading = true;
    _errorMessage.reset();
    emit changed();
    const screen::PanelCallSetup setup = panelCallSetup("the plans tab");
    QCoro::Task<PlanResponse> call = _api.fetchPlans();
    screen::PanelReply<PlanResponse> reply = co_await screen::callPanel(this, std::move(call), setup);
    // Returns before any member is touched.
    if (reply.gone()) {
        co_return;
    }
    if (reply.failed()) {
        _errorMessage = texts().gettingPlanInfoFailed();
        _isLoading = false;
        emit changed();
        co_return;
    }
    QList<Plan> plans = std::move(reply.value->plans);
    _contentById.clear();
    _optionsById.clear();
    _periodicPlans.clear();
    _onetimePlans.clear();
    for (const Plan& plan : plans) {
        // Without text there is no entry, and content() then gives nullopt.
        if (plan.contentText && !plan.contentText->isEmpty()) {
            _contentById.insert(plan.id, parsePlanContent(*plan.contentText));
        }
        _optionsById.insert(plan.id, priceOptionsFor(plan));
        if (hasPeriodicPrice(plan)) {
            _periodicPlans.append(plan);
        }
        if (hasOnetimePrice(plan)) {
            _onetimePlans.append(plan);
        }
    }
    // Moved last, since the loop above still reads the list.
    _allPlans = std::move(plans);
    _isLoading = false;
    emit changed();
}

QCoro::Task<> PlansController::handleRefresh()
{
    if (_isRefreshing) {
        co_return;
    }
    const QPointer self(this);
    _isRefreshing = true;
    emit refreshingChanged();
    co_await fetchPlans();
    // The controller may have been destroyed during the await, so its members are touched only if
    // the pointer still holds.
    if (self) {
        _isRefreshing = false;
        emit refreshingChanged();
    }
}

void PlansController::setPlanLoading(qint64 planId, bool loading)
{
    // True both for adding an id already there and for removing one that is absent.
    if (loading == _loadingPlanIds.contains(planId)) {
        return;
    }
    if (loading) {
        _loadingPlanIds.insert(planId);
    } else {
        _loadingPlanIds.remove(planId);
    }
    emit loadingPlanIdsChanged();
}

// periodType is taken by value because it is read again after the await. A second call for the
// same plan is ignored while the first runs; different plans may load side by side.
QCoro::Task<> PlansController::fetchAndShowPlanDetail(qint64 planId, QString periodType, qint64 periodMonths)
{
    if (_loadingPlanIds.contains(planId)) {
        co_return;
    }
    const QPointer self(this);
    setPlanLoading(planId, true);
    const screen::PanelCallSetup setup = panelCallSetup("the plans tab");
    QCoro::Task<PlanDetail> call = _api.fetchPlanDetail(planId);
    screen::PanelReply<PlanDetail> reply = co_await screen::callPanel(this, std::move(call), setup);
    // Comes before the reply is examined, so the card's busy mark is cleared after a failure as
    // well as after a success.
    if (self) {
        setPlanLoading(planId, false);
    }
    if (reply.gone()) {
        co_return;
    }
    if (reply.failed()) {
        _host.showErrorSnackBar(texts().gettingPlanInfoFailed() + QStringLiteral(": ") + reply.error);
        co_return;
    }
    _host.openPlanDetail(*reply.value, periodType, periodMonths);
}

} // namespace korvel::commerce
