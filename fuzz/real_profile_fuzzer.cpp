// A subscription's YAML, read as the core hands a profile's configuration to the client (a JSON value: quoted
// scalars as text, plain ones by their YAML meaning), given to the real-profile builder with the user's own rules
// and groups; what the builder accepts is written as the core's YAML, which must read back as the same value.

#include "fuzz_support.h"

#include "base/errors.h"
#include "models/app_state.h"
#include "models/rule.h"
#include "profile/real_profile.h"
#include "util/yaml.h"

#include <yaml-cpp/yaml.h>

#include <string>

namespace korvel {
namespace {

// Aliases let a short text name one node many times over; the copy stops growing here.
constexpr int kNodeBudget = 20'000;

// An input the core would not hand over: too large, or with a key or text it does not take.
struct TooLarge {};

// Escapes ("\x80") and stray bytes can give a key or text that is no UTF-8, which JSON from the core never holds.
const std::string& utf8Text(const std::string& text)
{
    const QByteArray bytes = QByteArray::fromStdString(text);
    if (QString::fromUtf8(bytes).toUtf8() != bytes) {
        throw TooLarge{};
    }
    return text;
}

Json jsonOfYaml(const YAML::Node& node, int& budget)
{
    if (--budget < 0) {
        throw TooLarge{};
    }
    switch (node.Type()) {
    case YAML::NodeType::Map: {
        Json out = Json::object();
        for (const auto& entry : node) {
            if (!entry.first.IsScalar()) {
                throw TooLarge{}; // a key the core does not take
            }
            out[utf8Text(entry.first.Scalar())] = jsonOfYaml(entry.second, budget);
        }
        return out;
    }
    case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const auto& item : node) {
            out.push_back(jsonOfYaml(item, budget));
        }
        return out;
    }
    case YAML::NodeType::Scalar: {
        if (node.Tag() != "!") {
            long long integer = 0;
            bool flag = false;
            if (YAML::convert<long long>::decode(node, integer)) {
                return integer;
            }
            if ((node.Scalar() == "true" || node.Scalar() == "false") && YAML::convert<bool>::decode(node, flag)) {
                return flag;
            }
        }
        return utf8Text(node.Scalar());
    }
    default:
        return nullptr;
    }
}

std::optional<Json> readYaml(const std::string& text, int budget)
{
    try {
        return jsonOfYaml(YAML::Load(text), budget);
    } catch (const YAML::Exception&) {
    } catch (const TooLarge&) {
    }
    return std::nullopt;
}

MakeRealProfileState userState(Json rawConfig)
{
    MakeRealProfileState state;
    state.profilesPath = QStringLiteral("/home/user/.local/share/Korvel/profiles");
    state.profileId = 390882599163138048;
    state.rawConfig = std::move(rawConfig);
    state.appendSystemDns = true;
    state.overrideDns = true;
    state.defaultUA = QStringLiteral("Korvel/1.2.0");
    state.realPatchConfig.hosts = {{QStringLiteral("router.lan"), QStringLiteral("192.168.1.1, 192.168.1.2")}};
    state.addedRules = {Rule::parse(QStringLiteral("DOMAIN,a.example,MATCH")),
                        Rule::parse(QStringLiteral("DOMAIN-SUFFIX,b.example,DIRECT"))};
    ProxyGroup group;
    group.name = QStringLiteral("Own");
    group.proxies = QList<QString>{QStringLiteral("DIRECT"), QStringLiteral("Proxy")};
    state.proxyGroups = {group};
    return state;
}

} // namespace
} // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvel;
    // The core hands over JSON, whose texts are always UTF-8.
    const QByteArray bytes = fuzz::bytes(data, size);
    if (QString::fromUtf8(bytes).toUtf8() != bytes) {
        return 0;
    }
    const auto raw = readYaml(bytes.toStdString(), kNodeBudget);
    if (!raw || !raw->is_object()) {
        return 0;
    }
    Json real;
    try {
        real = profile::makeRealProfile(userState(*raw));
    } catch (const Error&) {
        return 0; // a value of the wrong kind where the builder needs a map, a list or a text
    }
    const std::string written = Yaml::encodeUtf8(real);
    // The builder adds a bounded number of nodes of its own.
    const auto again = readYaml(written, 2 * kNodeBudget);
    if (!again || *again != real) {
        std::fprintf(stderr, "written:\n%s\nread back:\n%s\n", written.c_str(),
                     again ? again->dump(2).c_str() : "(nothing)");
    }
    KORVEL_FUZZ_CHECK(again && *again == real);
    return 0;
}
