// The record readers over arbitrary JSON: the stored configuration, profiles and rules, the core's records and the
// panel's. Byte 0 picks the record, the rest is the JSON text. A reader may refuse a value with one of the
// system's errors; whatever it accepts must write back to JSON that reads as the same record.

#include "fuzz_support.h"

#include "base/json.h"
#include "base/record.h"
#include "models/clash_config.h"
#include "models/config.h"
#include "models/core_params.h"
#include "models/core_records.h"
#include "models/panel_account.h"
#include "models/panel_invite.h"
#include "models/panel_order.h"
#include "models/panel_plan.h"
#include "models/panel_support.h"
#include "models/profile.h"
#include "models/remote_config.h"
#include "models/rule.h"
#include "models/shared_records.h"

#include <array>
#include <cstdint>
#include <functional>

namespace korvel {
namespace {

// Reads json as T; an accepted value's JSON form reads back as an equal value.
template <class T>
void readBack(const Json& json)
{
    T record;
    try {
        record = readRecord<T>(json);
    } catch (const Error&) {
        return;
    }
    const Json written = toJson(record);
    const T again = readRecord<T>(written);
    KORVEL_FUZZ_CHECK(again == record);
    (void)toString(record);
}

// Records with a reader of their own, which is what the system calls on outside values.
template <class T>
void readOwn(const Json& json)
{
    try {
        const T record = T::fromJson(json);
        (void)toString(record);
        (void)toJson(record);
    } catch (const Error&) {
    }
}

void readConfig(const Json& json)
{
    try {
        const Config config = Config::realFromJson(json);
        KORVEL_FUZZ_CHECK(Config::realFromJson(toJson(config)) == config);
    } catch (const Error&) {
    }
}

void readConnections(const Json& json)
{
    ConnectionsReader reader([](const QString&) {});
    (void)reader.read(json);
    (void)reader.read(json);
}

using Reader = void (*)(const Json&);

const std::array kReaders = std::to_array<Reader>({
    readConfig,
    readBack<Config>,
    readBack<ClashConfig>,
    readBack<Profile>,
    readBack<Script>,
    readBack<ProfileRuleLink>,
    readBack<ProxyGroup>,
    readBack<Rule>,
    readBack<CoreEvent>,
    readBack<ProxiesData>,
    readBack<Proxy>,
    readBack<Group>,
    readBack<Delay>,
    readBack<Traffic>,
    readBack<TrackerInfo>,
    readBack<Log>,
    readBack<ExternalProvider>,
    readConnections,
    readOwn<UserInfo>,
    readBack<UserInfoResponse>,
    readBack<SubscribeResponse>,
    readBack<InviteCodeResponse>,
    readBack<CommissionRecordsResponse>,
    readOwn<TrafficLog>,
    readBack<OrderResponse>,
    readBack<OrderDetail>,
    readBack<PaymentMethod>,
    readBack<PlanResponse>,
    readOwn<PlanDetail>,
    readOwn<Coupon>,
    readBack<Ticket>,
    readBack<KnowledgeListResponse>,
    readBack<KnowledgeDetailResponse>,
    readBack<RemoteConfig>,
    readBack<MoreLinkConfig>,
    readBack<IpInfo>,
});

} // namespace
} // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const auto json = korvel::fuzz::parseJsonInput(data + 1, size - 1);
    if (!json) {
        return 0;
    }
    korvel::kReaders[data[0] % korvel::kReaders.size()](*json);
    return 0;
}
