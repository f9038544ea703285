#pragma once

// The plans tab: the filter bar (all, periodic, one-time) over one page of plan cards per filter, each card with
// its price options, description and buy button; the loading, error and empty views. Binds PlansController and
// is its host.

#include "pages/commerce/plans_controller.h"
#include "pages/screen/screen_context.h"
#include "richtext/sealed_text_browser.h"

#include <QIcon>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QAbstractButton;
class QPushButton;
class QStackedWidget;

namespace korvel::widgets {
class LoadStateView;
}

namespace korvel::commerce {

// Panel HTML shown without loading anything (the sealed browser's answers): no images, files or scripts; a link
// opens in the browser only when it is a web address.
class PanelContentView : public richtext::SealedTextBrowser {
    Q_OBJECT

public:
    explicit PanelContentView(const QString& html, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class PlanCard : public QFrame {
    Q_OBJECT

public:
    PlanCard(const Plan& plan, QList<PlanPriceOption> options, std::optional<ParsedContent> content, QString symbol,
             QWidget* parent = nullptr);

    int selectedIndex() const { return _selectedIndex; }
    void selectOption(int index);
    void setLoading(bool loading);
    QPushButton* buyButton() const { return _buy; }
    // Empty when the plan is sold for one period only.
    QList<QAbstractButton*> periodChips() const { return _chips; }
    qint64 planId() const { return _plan.id; }
    bool canBuy() const;
    QLabel* stockLabel() const { return _stock; }
    // A line of the plan's features: its check mark and its text.
    struct Feature {
        QLabel* check = nullptr;
        QLabel* text = nullptr;
    };
    QList<Feature> features() const { return _features; }

signals:
    void buyRequested(qint64 planId, const QString& periodType, qint64 months);

private:
    void render();

    Plan _plan;
    QList<PlanPriceOption> _options;
    QString _symbol;
    int _selectedIndex = 0;
    bool _loading = false;
    QLabel* _price = nullptr;
    QList<QAbstractButton*> _chips;
    QPushButton* _buy = nullptr;
    QLabel* _stock = nullptr;
    QList<Feature> _features;
};

// The columns of plan cards for a page width: one up to 600, then as many as fit cards of 300 or more (two at the
// least).
int planColumns(int width);

class PlansPage : public QWidget, public PlansHost {
    Q_OBJECT

public:
    PlansPage(const screen::ScreenContext& context, QWidget* parent = nullptr);
    // For tests and the gallery: the API directly, no container.
    PlansPage(panel::ApiService& api, QWidget* parent = nullptr);

    PlansController& controller() { return *_controller; }
    void switchFilter(PlanFilter filter);
    PlanFilter currentFilter() const;
    QList<PlanCard*> cards(PlanFilter filter) const;
    QWidget* filterBar() const { return _filterBar; }
    QAbstractButton* refreshButton() const { return _refreshButton; }

    // Hooks the context cannot give in tests.
    std::function<void(const QString&)> snackBar;
    std::function<void(const PlanDetail&, const QString&, qint64)> onOpenDetail;

    // PlansHost
    void showErrorSnackBar(const QString& text) override;
    void openPlanDetail(const PlanDetail& plan, const QString& periodType, qint64 periodMonths) override;
    QCoro::Task<> sessionExpired() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void render();
    QWidget* buildFilterPage(PlanFilter filter);
    QString symbol() const;

    const screen::ScreenContext _context;
    PlansController* _controller; // child
    widgets::LoadStateView* _body = nullptr;
    QStackedWidget* _pages = nullptr;
    QButtonGroup* _filters = nullptr;
    QWidget* _filterBar = nullptr;
    QAbstractButton* _refreshButton = nullptr;
    QIcon _refreshIcon;
    QList<QList<PlanCard*>> _cards;
    int _columns = 1;       // the column count the cards were placed for
    bool _reloaded = false; // a reload ran since the cards were placed: they start on their first period again
};

} // namespace korvel::commerce
