/*
 * Turns a language setting and a Unix time into what the knowledge pages show or send, and runs
 * the two panel requests behind them. Both refresh() coroutines take one path: raise the loading
 * flag, drop the old error, emit changed(), await the panel through callPanel, store the error or
 * the value, then lower the flag and emit changed() again. A view therefore only has to read the
 * getters on each changed(). The language is worked out anew for each request, so a changed
 * setting takes effect at the next refresh.
 */
#include "pages/support/knowledge_controller.h"

#include "l10n/app_localizations.h"
#include "pages/screen/panel_call.h"
#include "pages/support/support_texts.h"
#include "panel/api_service.h"
#include "richtext/link_gate.h"
#include "util/format.h"
#include "util/utils.h"

#include <QLocale>
#include <QPointer>

namespace korvel::support {

// Chinese is reduced to two codes by the country alone: language zh with country TW gives zh-TW,
// and zh with another country, or with a script but no country, gives zh-CN. For other languages
// script and country are dropped from the result.
QString knowledgeLanguage(const std::optional<QString>& localeSetting)
{
    const std::optional<utils::LocaleParts> parts = utils::getLocaleForString(localeSetting);
    if (!parts || parts->language.isEmpty()) {
        return QStringLiteral("zh-CN");
    }
    // The platform's locale type maps deprecated subtags to their preferred values.
    QString name = parts->language;
    if (parts->script) {
        name += u'_' + *parts->script;
    }
    if (parts->country) {
        name += u'_' + *parts->country;
    }
    // QLocale falls back to the C locale for a name it does not know; the setting's own language
    // code is then kept.
    const QLocale locale(name);
    const QString language =
        locale.language() == QLocale::C ? parts->language : QLocale::languageToCode(locale.language());
    if (language == u"zh") {
        const bool taiwan = parts->country == u"TW";
        return taiwan ? QStringLiteral("zh-TW") : QStringLiteral("zh-CN");
    }
    return language;
}

QString knowledgeRelativeTime(qint64 updatedAt, const QDateTime& now)
{
    const QDateTime time = dateTimeFromUnixEpoch(updatedAt);
    // A time ahead of now (a skewed panel clock) counts as now rather than as a negative age.
    const qint64 seconds = std::max<qint64>(0, time.secsTo(now));
    // Whole divisions round down: 7,199 seconds give 1 hour and 172,799 seconds give 1 day.
    const qint64 days = seconds / 86'400;
    const auto& l = l10n::currentAppLocalizations();
    if (days == 0) {
        const qint64 hours = seconds / 3'600;
        if (hours != 0) {
            return l.hoursAgo(hours);
        }
        return l.minutesAgo(seconds / 60);
    }
    if (days < 7) {
        return l.daysAgo(days);
    }
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

KnowledgeListController::KnowledgeListController(panel::ApiService& api, LocaleSetting locale, QObject* parent)
    : QObject(parent), _api(api), _locale(std::move(locale))
{
}

QCoro::Task<> KnowledgeListController::refresh()
{
    _isLoading = true;
    _error.reset();
    emit changed();
    const QString language = knowledgeLanguage(_locale ? _locale() : std::nullopt);
    screen::PanelCallSetup setup;
    setup.doing = QStringLiteral("the knowledge list");
    QCoro::Task<KnowledgeListResponse> call = _api.fetchKnowledgeList(language);
    screen::PanelReply<KnowledgeListResponse> reply = co_await screen::callPanel(this, std::move(call), setup);
    // When gone() holds, the coroutine ends without touching a member or emitting, as the
    // controller may have been destroyed during the wait.
    if (reply.gone()) {
        co_return;
    }
    if (reply.failed()) {
        // The earlier list stays in place after a failed reload, so a view has to look at error()
        // before the list.
        _error = reply.error;
    } else {
        _knowledgeList = std::move(reply.value);
    }
    _isLoading = false;
    emit changed();
}

KnowledgeDetailController::KnowledgeDetailController(qint64 id, panel::ApiService& api, LocaleSetting locale,
                                                     QObject* parent)
    : QObject(parent), _id(id), _api(api), _locale(std::move(locale))
{
}

QCoro::Task<> KnowledgeDetailController::refresh()
{
    _isLoading = true;
    _error.reset();
    emit changed();
    const QString language = knowledgeLanguage(_locale ? _locale() : std::nullopt);
    screen::PanelCallSetup setup;
    setup.doing = QStringLiteral("a knowledge article");
    QCoro::Task<KnowledgeDetailResponse> call = _api.fetchKnowledgeDetail(_id, language);
    screen::PanelReply<KnowledgeDetailResponse> reply = co_await screen::callPanel(this, std::move(call), setup);
    if (reply.gone()) {
        co_return;
    }
    if (reply.failed()) {
        _error = reply.error;
    } else {
        _detail = reply.value->detail;
    }
    _isLoading = false;
    emit changed();
}

bool KnowledgeDetailController::handleLinkTap(const QUrl& link, const std::function<bool(const QUrl&)>& opener)
{
    if (link.isEmpty() || link.scheme().isEmpty()) {
        return false;
    }
    return richtext::openExternalLink(link, richtext::LinkSchemes::webAndMail, opener);
}

} // namespace korvel::support
