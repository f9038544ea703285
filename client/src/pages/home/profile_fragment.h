#pragma once

// The account tab (the home screen's page of the profile label): a spinner, the error view, or the user card, the
// help-and-support card and the logout card in a scrolling list. It binds ProfileController; what its entries
// open comes from ProfileEnv.

#include "pages/home/support_card.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace korvel::state {
class Container;
}

namespace korvel::support {
class TicketUnreadState;
}

namespace korvel::home {

class ProfileController;
class UserCard;

struct ProfileEnv {
    // Remote configuration, currency symbol and the ticket badge; may be null (gallery): none of them then.
    state::Container* container = nullptr;
    std::function<QDateTime()> now;
    // A traffic reset may be bought for the subscription shown.
    std::function<bool()> resetOffered;
    // Opens what an entry of the support card leads to; from is the tab.
    std::function<void(SupportEntry entry, QWidget* from)> openEntry;
    // Opens the balance top-up; done(true) after a top-up.
    std::function<void(QWidget* from, std::function<void(bool)> done)> openRecharge;
    // Starts the traffic-reset purchase for the plan.
    std::function<void(QWidget* from, qint64 planId)> resetTraffic;
    // The gift-card redeem component that stands as the gift-card entry (null: none offered).
    std::function<QWidget*(QWidget* parent)> giftCard;
};

class ProfileFragment : public QWidget {
    Q_OBJECT

public:
    // Takes the controller as a child.
    ProfileFragment(ProfileController* controller, ProfileEnv env, QWidget* parent = nullptr);

    ProfileController& controller() const { return *_controller; }
    // Which body shows: "loading", "error", "empty" or "content".
    QString bodyState() const { return _bodyState; }
    UserCard* userCard() const { return _userCard; }
    SupportCard* supportCard() const { return _supportCard; }
    QWidget* logoutCard() const { return _logoutCard; }
    // The cards' scroll area.
    QWidget* contentArea() const { return _contentView; }
    // The error view's sentence and Retry; null while the view is not shown.
    QLabel* errorText() const { return _errorText; }
    QAbstractButton* retryButton() const { return _retry; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void renderSupport();
    QWidget* buildError();
    QWidget* buildContent();

    ProfileController* _controller; // child
    ProfileEnv _env;
    QStackedLayout* _stack; // of the scaffold's body
    QWidget* _loadingView;  // in _stack
    QWidget* _errorView = nullptr;
    QWidget* _emptyView;       // in _stack
    QWidget* _contentView;     // in _stack
    UserCard* _userCard;       // in _contentView
    SupportCard* _supportCard; // in _contentView

    QWidget* _logoutCard = nullptr;    // in _contentView
    QLabel* _errorText = nullptr;      // in _errorView
    QAbstractButton* _retry = nullptr; // in _errorView
    QString _bodyState;
    bool _mobile = false;
};

} // namespace korvel::home
