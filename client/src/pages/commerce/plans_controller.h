#pragma once

// The plans tab without pixels: fetching the plans, splitting them by period filter, the price options and parsed
// description of each plan, the plans whose detail is loading, and opening a plan's detail. What only the tab can
// do (a snack bar, the detail page, the login screen) goes through PlansHost.

#include "base/json.h"
#include "models/panel_plan.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace korvel::panel {
class ApiService;
}
namespace korvel::screen {
struct PanelCallSetup;
}

namespace korvel::commerce {

enum class PlanFilter { all, periodic, onetime };

// One price period of a plan as its card shows it.
struct PlanPriceOption {
    QString label;  // "Monthly"
    QString suffix; // "/Monthly"
    qint64 price = 0;
    qint64 months = 0; // 0 for one-time
    QString periodType;

    bool operator==(const PlanPriceOption&) const = default;
};

// A plan's description: rich HTML, or feature lines under an optional description.
struct HtmlContent {
    QString content;
    bool operator==(const HtmlContent&) const = default;
};
struct FeatureContent {
    Json features; // a list; each map in it is one line
    std::optional<QString> description;
    bool operator==(const FeatureContent&) const = default;
};
using ParsedContent = std::variant<HtmlContent, FeatureContent>;

ParsedContent parsePlanContent(const QString& content);
// The text of one feature line: its "feature" trimmed, else (missing or blank) its "label", else empty; none for an
// element that is no map.
std::optional<QString> featureLineText(const Json& element);
// The options of a plan, one per present price, in period order.
QList<PlanPriceOption> priceOptionsFor(const Plan& plan);
bool hasPeriodicPrice(const Plan& plan);
bool hasOnetimePrice(const Plan& plan);

class PlansHost {
public:
    virtual ~PlansHost() = default;
    virtual void showErrorSnackBar(const QString& text) = 0;
    // Opens the plan's detail as a full page; the result is not used.
    virtual void openPlanDetail(const PlanDetail& plan, const QString& periodType, qint64 periodMonths) = 0;
    virtual QCoro::Task<> sessionExpired() = 0;
};

class PlansController : public QObject {
    Q_OBJECT

public:
    // api and host are not owned and must outlive the controller.
    PlansController(panel::ApiService& api, PlansHost& host, QObject* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    const QList<Plan>& plans(PlanFilter filter) const;
    QList<PlanPriceOption> options(qint64 planId) const { return _optionsById.value(planId); }
    std::optional<ParsedContent> content(qint64 planId) const;
    const QSet<qint64>& loadingPlanIds() const { return _loadingPlanIds; }
    bool isRefreshing() const { return _isRefreshing; }

    QCoro::Task<> fetchPlans();
    // The app-bar refresh; ignored while one runs.
    QCoro::Task<> handleRefresh();
    QCoro::Task<> fetchAndShowPlanDetail(qint64 planId, QString periodType, qint64 periodMonths);
    void setPlanLoading(qint64 planId, bool loading);

signals:
    void changed();
    // Only when the set really changed.
    void loadingPlanIdsChanged();
    void refreshingChanged();

private:
    screen::PanelCallSetup panelCallSetup(const char* doing);

    panel::ApiService& _api;
    PlansHost& _host;
    QList<Plan> _allPlans;
    QList<Plan> _periodicPlans;
    QList<Plan> _onetimePlans;
    bool _isLoading = true;
    std::optional<QString> _errorMessage;
    QSet<qint64> _loadingPlanIds;
    bool _isRefreshing = false;
    QHash<qint64, ParsedContent> _contentById;
    QHash<qint64, QList<PlanPriceOption>> _optionsById;
};

} // namespace korvel::commerce
