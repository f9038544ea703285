#include "panel/customer_service.h"

#include "panel/panel_texts.h"

#include <QRegularExpression>
#include <QUrl>

namespace korvel::panel {
namespace {

const QString kChatwootPrefix = QStringLiteral("chatwoot://");
const QString kSalesmartlyPrefix = QStringLiteral("salesmartly://");
const QString kHttps = QStringLiteral("https://");

CustomerServiceTarget message(const QString& text)
{
    CustomerServiceTarget target;
    target.message = text;
    return target;
}

// An https address with a host and nothing that would hide another one (user information).
bool isHttpsPage(const QUrl& url)
{
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty()
           && url.userInfo().isEmpty();
}

CustomerServiceTarget chatwoot(const QString& value)
{
    QString rest = value.mid(kChatwootPrefix.size()).trimmed();
    // A repeated scheme is allowed when it is https; a chat page never loads over plain http.
    if (rest.startsWith(kHttps, Qt::CaseInsensitive)) {
        rest = rest.mid(kHttps.size());
    }
    const qsizetype slash = rest.indexOf(u'/');
    const QString host = slash < 0 ? rest : rest.left(slash);
    const QString token = slash < 0 ? QString() : rest.mid(slash + 1);
    // A host name or address, with an optional port: nothing the address parser would read as more.
    static const QRegularExpression hostForm(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])(?::\\d{1,5})?$"));
    const QUrl base(kHttps + host, QUrl::StrictMode);
    if (slash < 0 || token.isEmpty() || !hostForm.match(host).hasMatch() || !isHttpsPage(base)) {
        return message(texts().chatwootConfigFormatError());
    }
    CustomerServiceTarget target;
    target.kind = CustomerServiceTarget::Kind::chatwoot;
    target.baseUrl = kHttps + host;
    target.websiteToken = token;
    return target;
}

CustomerServiceTarget salesmartly(const QString& value)
{
    const QString page = value.mid(kSalesmartlyPrefix.size()).trimmed();
    if (page.isEmpty() || !isHttpsPage(QUrl(page, QUrl::StrictMode))) {
        return message(texts().salesmartlyConfigFormatError());
    }
    CustomerServiceTarget target;
    target.kind = CustomerServiceTarget::Kind::salesmartly;
    target.pageUrl = page;
    return target;
}

} // namespace

CustomerServiceTarget resolveCustomerService(const std::optional<QString>& crispValue)
{
    const QString value = crispValue.value_or(QString());
    if (value.isEmpty()) {
        return message(texts().onlineCustomerServiceDesc());
    }
    // Only the prefix ignores case: host, token and page keep theirs.
    if (value.startsWith(kChatwootPrefix, Qt::CaseInsensitive)) {
        return chatwoot(value);
    }
    if (value.startsWith(kSalesmartlyPrefix, Qt::CaseInsensitive)) {
        return salesmartly(value);
    }
    if (value.trimmed().isEmpty()) {
        return message(texts().onlineCustomerServiceDesc());
    }
    CustomerServiceTarget target;
    target.kind = CustomerServiceTarget::Kind::crisp;
    return target;
}

void openCustomerService(const RemoteConfigService& config, CustomerServicePresenter& presenter,
                         const std::optional<UserInfo>& userInfo, const std::optional<SubscribeInfo>& subscribeInfo)
{
    const std::optional<RemoteConfig> remote = config.currentConfig();
    const CustomerServiceTarget target =
        resolveCustomerService(remote ? std::optional(remote->customerServiceEndpoint) : std::nullopt);
    if (target.kind == CustomerServiceTarget::Kind::message) {
        presenter.showMessage(target.message);
        return;
    }
    // SaleSmartly's page takes the user only.
    presenter.showChat(target, userInfo,
                       target.kind == CustomerServiceTarget::Kind::salesmartly ? std::nullopt : subscribeInfo);
}

} // namespace korvel::panel
