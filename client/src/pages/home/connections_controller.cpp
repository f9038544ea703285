/*
 * Turns the core's live connections into what the connections page shows. Free functions build the
 * texts of a row and of the detail from one TrackerInfo, while the controller holds the list
 * together with the search text and the keywords. Polls, single reads and filter changes end in
 * setState, which stores the new state and signals only when it differs from the old one. The
 * controller may be destroyed while a call to the core is awaited, so no coroutine here touches a
 * member after an await without checking a QPointer first.
 */
#include "pages/home/connections_controller.h"

#include "core/core_controller.h"
#include "core/core_errors.h"
#include "l10n/app_localizations.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "util/format.h"
#include "util/masking.h"

#include <QPointer>

namespace korvel::home {

QString maskedListDesc(const TrackerInfo& info)
{
    const Metadata& m = info.metadata;
    QStringList parts;
    if (!m.host.isEmpty()) {
        parts.append(utils::maskRemoteTarget(m.host));
    }
    if (!m.destinationIP.isEmpty()) {
        parts.append(utils::maskRemoteTarget(m.destinationIP));
    }
    QString text = m.network + QStringLiteral("://") + parts.join(QLatin1Char('/'));
    if (!m.destinationPort.isEmpty()) {
        text += QLatin1Char(':') + m.destinationPort;
    }
    return text;
}

QString connectionSourceText(const TrackerInfo& info)
{
    const QString process = info.progressText();
    const QString traffic = Traffic{static_cast<double>(info.upload), static_cast<double>(info.download)}.desc();
    return process.isEmpty() ? traffic : process + QStringLiteral(" · ") + traffic;
}

QList<QPair<QString, QString>> connectionDetailRows(const TrackerInfo& info, const l10n::AppLocalizations& texts)
{
    const Metadata& m = info.metadata;
    QList<QPair<QString, QString>> rows;
    auto add = [&rows](const QString& label, const QString& value) { rows.append({label, value}); };
    add(texts.creationTime(), date_ext::showFull(info.start));
    if (const QString process = info.progressText(); !process.isEmpty()) {
        add(texts.process(), process);
    }
    add(texts.networkType(), m.network);
    // A rule "DomainSuffix" with the payload "example.com" reads "DomainSuffix(example.com)";
    // without a payload the brackets go too.
    add(texts.rule(),
        info.rulePayload.isEmpty() ? info.rule : info.rule + QStringLiteral("(") + info.rulePayload + ")");
    if (!m.host.isEmpty()) {
        add(texts.host(), utils::maskRemoteTarget(m.host));
    }
    if (!m.sourceIP.isEmpty()) {
        add(texts.source(), m.sourcePort.isEmpty() ? m.sourceIP : m.sourceIP + QLatin1Char(':') + m.sourcePort);
    }
    if (!m.destinationIP.isEmpty()) {
        // The port is joined on before masking, unlike in maskedListDesc, so maskRemoteTarget has
        // to cope with an address alone and with "address:port".
        const QString target =
            m.destinationPort.isEmpty() ? m.destinationIP : m.destinationIP + QLatin1Char(':') + m.destinationPort;
        add(texts.destination(), utils::maskRemoteTarget(target));
    }
    add(texts.upload(), num_ext::traffic(static_cast<double>(info.upload)).show());
    add(texts.download(), num_ext::traffic(static_cast<double>(info.download)).show());
    if (!m.destinationGeoIP.isEmpty()) {
        add(texts.destinationGeoIP(), m.destinationGeoIP.join(QLatin1Char(' ')));
    }
    if (!m.destinationIPASN.isEmpty()) {
        add(texts.destinationIPASN(), m.destinationIPASN);
    }
    if (m.dnsMode) {
        add(texts.dnsMode(), enumName(*m.dnsMode));
    }
    if (!m.specialProxy.isEmpty()) {
        add(texts.specialProxy(), m.specialProxy);
    }
    if (!m.specialRules.isEmpty()) {
        add(texts.specialRules(), m.specialRules);
    }
    if (!m.remoteDestination.isEmpty()) {
        add(texts.remoteDestination(), utils::maskRemoteTarget(m.remoteDestination));
    }
    return rows;
}

ConnectionsController::ConnectionsController(core::CoreController& core, QObject* parent) : QObject(parent), _core(core)
{
}

// A failed read gives nullopt, not an empty list: an empty list would clear the page, while
// nullopt lets the callers keep the rows they have. After the await only locals are used.
QCoro::Task<std::optional<QList<TrackerInfo>>> ConnectionsController::readConnections()
{
    try {
        QList<TrackerInfo> list = co_await _core.getConnections();
        co_return list;
    } catch (const std::exception& error) {
        CommonPrint::log(QStringLiteral("updateConnections error: ") + QString::fromUtf8(error.what()),
                         core::coreFailureLogLevel(error));
    }
    co_return std::nullopt;
}

QCoro::Task<> ConnectionsController::poll(std::function<bool()> stillCurrent)
{
    const QPointer self(this);
    const std::optional<QList<TrackerInfo>> list = co_await readConnections();
    // The order matters: stillCurrent is asked last, and only for a living controller with an
    // answer to apply.
    if (!self || !list || !stillCurrent()) {
        co_return;
    }
    applyConnections(*list);
}

QCoro::Task<> ConnectionsController::refresh()
{
    const QPointer self(this);
    const std::optional<QList<TrackerInfo>> list = co_await readConnections();
    if (!self || !list) {
        co_return;
    }
    applyConnections(*list);
}

// The id is taken by value because the coroutine still needs it after the caller's string may be
// gone.
QCoro::Task<> ConnectionsController::closeConnection(QString id)
{
    const QPointer self(this);
    try {
        co_await _core.closeConnection(id);
    } catch (const std::exception& error) {
        CommonPrint::log(QStringLiteral("closeConnection error: ") + QString::fromUtf8(error.what()),
                         core::coreFailureLogLevel(error));
        co_return;
    }
    if (!self) {
        co_return;
    }
    co_await refresh();
}

QCoro::Task<> ConnectionsController::closeAll()
{
    // The close is not awaited, so the read that follows may still list connections the core has
    // yet to drop; a later read removes them.
    detached(_core.closeConnections(), this);
    co_await refresh();
}

void ConnectionsController::setQuery(const QString& query)
{
    // The change is made on a copy, since setState compares against _state; editing _state
    // directly would hide the change and no signal would follow.
    TrackerInfosState next = _state;
    next.query = query;
    setState(std::move(next));
}

void ConnectionsController::setKeywords(const QList<QString>& keywords)
{
    TrackerInfosState next = _state;
    next.keywords = keywords;
    setState(std::move(next));
}

void ConnectionsController::applyConnections(const QList<TrackerInfo>& list)
{
    TrackerInfosState next = _state;
    next.trackerInfos = list;
    setState(std::move(next));
}

void ConnectionsController::setState(TrackerInfosState state)
{
    // A poll that brings nothing new ends here, which spares the view a render.
    if (state == _state) {
        return;
    }
    // Stored before the signal, so that a slot calling state() or shown() gets the new values.
    _state = std::move(state);
    emit stateChanged();
}

} // namespace korvel::home
