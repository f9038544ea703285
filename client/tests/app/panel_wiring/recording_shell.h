/*
 * Answers the wiring with fixed values and keeps its requests for the tests to compare. Several
 * calls add a text to one list, which shows their order, while profile deletions and ticket
 * counters go to fields of their own and so have no place in that order.
 */
#pragma once

// A shell for the panel wiring that records what it was asked to do.

#include "app/panel_wiring.h"

#include <QStringList>

namespace korvel::app::wiring_test {

// What the shell was asked to do, in order.
class RecordingShell : public PanelShell {
public:
    QStringList events;
    // A test sets this to false to play an app in the background.
    bool foreground = true;
    QList<qint64> deleted;
    // Empty until the first update, then holds only the latest counters.
    std::optional<QList<qint64>> badge;

    void showMessage(const QString& title, const QString& text) override { events << "message " + title + text; }
    QCoro::Task<bool> askToUpdate(providers::UpdateOffer offer) override
    {
        events << "update " + offer.version;
        // Declines each offer.
        co_return false;
    }
    void showSnackBar(const QString& text) override { events << "snack " + text; }
    bool openUrl(const QUrl& url) override
    {
        events << "open " + url.toString();
        return true;
    }
    bool isAppInForeground() const override { return foreground; }
    void resetSignInPrompts() override { events << QStringLiteral("prompts reset"); }
    void openLogin() override { events << QStringLiteral("login"); }
    QCoro::Task<> deleteProfile(qint64 id) override
    {
        deleted << id;
        co_return;
    }
    void updateTicketUnread(const QList<qint64>& stat) override { badge = stat; }
    QList<NavigationItem> navigationItems(bool, bool, bool) const override { return {}; }
    qint64 accentColor() const override { return 0xFF00AA00; }
};

} // namespace korvel::app::wiring_test
