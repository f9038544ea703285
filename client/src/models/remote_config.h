#pragma once

// The service's remote configuration as the client holds it, and the More-page link document it points to.
// Made only by their readers (readRecord<T>); the configuration service compares two configurations by the
// JSON text of toOssCacheJson(), whose key order is therefore fixed.

#include "base/record.h"
#include "models/bool_to_int_converter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvel {

struct Carousel {
    QString imageUrl; // the More page leaves out items without an image
    QString targetUrl;
};
KORVEL_RECORD(Carousel, KORVEL_FIELD(imageUrl).key("Carouselimages").required(),
              KORVEL_FIELD(targetUrl).key("Carouseladdress").required())

struct MoreLink {
    QString label;
    QString iconUrl; // empty shows a generic tile
    QString url;
    bool requiresConnection = false;
};
KORVEL_RECORD(MoreLink, KORVEL_FIELD(label).key("text").required(), KORVEL_FIELD(iconUrl).key("icon").required(),
              KORVEL_FIELD(url).key("link").required(), KORVEL_FIELD(requiresConnection).key("needConnected"))

struct MoreLinkGroup {
    QString title;
    QList<MoreLink> links;
};
KORVEL_RECORD(MoreLinkGroup, KORVEL_FIELD(title).key("name").required(), KORVEL_FIELD(links).key("list").required())

struct MoreLinkConfig {
    QList<MoreLinkGroup> linkGroups;
};
KORVEL_RECORD(MoreLinkConfig, KORVEL_FIELD(linkGroups).key("groups").required())

// Integer switches: 0 off, anything else on, except renewalNoticeSwitch and checkInSwitch, which are on only at 1.
struct RemoteConfig {
    QString websiteUrl;
    QString groupUrl;
    // "chatwoot://..." or "salesmartly://..." (any letter case) select those services, other text is a Crisp
    // website id, empty means no online customer service.
    QString customerServiceEndpoint;
    QString inviteLinkBase;
    QString updateInfoUrl;
    qint64 giftCardSwitch = 0;
    qint64 trafficDetailSwitch = 0;
    qint64 ticketSwitch = 0;
    qint64 knowledgeCenterSwitch = 1;
    qint64 storeSwitch = 1;
    QStringList apiHosts;
    QList<Json> fallbackProxies; // raw proxy objects for the embedded fallback proxy
    QList<Carousel> carouselItems;
    QStringList campusHostEntries; // "<address> <host name>"
    QString moreLinksSource;
    std::optional<Json> updateInfo; // an object
    qint64 renewalNoticeSwitch = 0;
    qint64 checkInSwitch = 0;
    QString ossApiType = QStringLiteral("v2board");
    // Read, but written only by the cache form.
    QString subscriptionUserAgent;
    QString subscribePath;
    QString serviceTestUrl;
    QString brandColor;

    // The 19 keys of the service's document, "host_source" to "type".
    Json toJson() const;
    // toJson(), then "SubscribeUa", "SubPath", "TestUrl" and "PrimaryColor", each only when not empty.
    Json toOssCacheJson() const;

    // Field readers.
    static qint64 readSwitchOnByDefault(const Json& value);
    static QList<Json> readObjectList(const Json& value);
    static std::optional<Json> readOptionalObject(const Json& value);
    static QString readOssApiType(const Json& value);
};
KORVEL_RECORD(RemoteConfig, KORVEL_FIELD(websiteUrl).key("host_source").required(),
              KORVEL_FIELD(groupUrl).key("Customer").required(),
              KORVEL_FIELD(customerServiceEndpoint).key("crisp").required(),
              KORVEL_FIELD(inviteLinkBase).key("InviteLink").required(),
              KORVEL_FIELD(updateInfoUrl).key("UpdateUrl").required(),
              KORVEL_FIELD(giftCardSwitch).key("exchange").readWith(&BoolToIntConverter::fromJson),
              KORVEL_FIELD(trafficDetailSwitch).key("TrafficDetails").readWith(&BoolToIntConverter::fromJson),
              KORVEL_FIELD(ticketSwitch).key("OnlineTicket").readWith(&BoolToIntConverter::fromJson),
              KORVEL_FIELD(knowledgeCenterSwitch).key("KnowledgeCenter").readWith(&Self::readSwitchOnByDefault),
              KORVEL_FIELD(storeSwitch).key("Store").readWith(&Self::readSwitchOnByDefault),
              KORVEL_FIELD(apiHosts).key("hosts").required(),
              KORVEL_FIELD(fallbackProxies).key("proxies").readWith(&Self::readObjectList),
              KORVEL_FIELD(carouselItems).key("Carousel").required(),
              KORVEL_FIELD(campusHostEntries).key("campusHosts"), KORVEL_FIELD(moreLinksSource).key("More"),
              KORVEL_FIELD(updateInfo).key("appUpdate").readWith(&Self::readOptionalObject),
              KORVEL_FIELD(renewalNoticeSwitch).key("renewalTrafficNotice").readWith(&BoolToIntConverter::fromJson),
              KORVEL_FIELD(checkInSwitch).key("checkIn").readWith(&BoolToIntConverter::fromJson),
              KORVEL_FIELD(ossApiType).key("type").readWith(&Self::readOssApiType),
              KORVEL_FIELD(subscriptionUserAgent).key("SubscribeUa"), KORVEL_FIELD(subscribePath).key("SubPath"),
              KORVEL_FIELD(serviceTestUrl).key("TestUrl"), KORVEL_FIELD(brandColor).key("PrimaryColor"))

} // namespace korvel
