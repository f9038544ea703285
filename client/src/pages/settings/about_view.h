#pragma once

// The about view: the version badge (which hides the developer-mode gesture), the client's description and the
// update check on demand.

#include "pages/settings/developer_mode_detector.h"
#include "pages/settings/setting_row.h"
#include "widgets/page_scaffold.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;

namespace korvel::settings {

// The version badge: a long press and taps feed the detector.
class VersionBadge : public QWidget {
    Q_OBJECT

public:
    static constexpr qint64 kLongPressMs = 500;

    VersionBadge(const QString& version, Clock& clock, std::function<void()> onEnable, QWidget* parent = nullptr);
    DeveloperModeDetector& detector() { return _detector; }
    LeadingIcon* icon() const { return _icon; }
    // "V" and the version.
    QLabel* versionLabel() const { return _text; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Clock& _clock;
    DeveloperModeDetector _detector;
    LeadingIcon* _icon; // child
    QLabel* _text;      // child
    std::unique_ptr<TimerHandle> _press;
    bool _longPressed = false;
};

// Writes developer mode on (also when it is on) and says so.
void enableDeveloperMode(const PageEnv& env);
// The update check of the update card: the panel's answer handed to the update handling as a user's request.
QCoro::Task<> checkForUpdate(PageEnv env, QPointer<QWidget> view);

// The about page, as aboutView makes it.
class AboutView : public widgets::BaseScaffold {
    Q_OBJECT

public:
    AboutView(const QString& title, QWidget* body, VersionBadge* badge, QLabel* description, QWidget* parent);

    VersionBadge* badge() const { return _badge; }
    // The client's description under the badge.
    QLabel* description() const { return _description; }

private:
    VersionBadge* _badge; // in body
    QLabel* _description; // in body
};

AboutView* aboutView(const PageEnv& env, QWidget* parent = nullptr, Clock& clock = Clock::system());

} // namespace korvel::settings
