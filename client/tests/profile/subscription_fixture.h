#pragma once

// The shared subscription fixture (testing/fixtures/subscription.yaml) as the core hands a profile's
// configuration to the client: a JSON object, quoted scalars as text, plain ones by their YAML meaning.

#include "base/json.h"

#include <QFile>

#include <yaml-cpp/yaml.h>

namespace korvel::test {

inline Json jsonOfYaml(const YAML::Node& node)
{
    switch (node.Type()) {
    case YAML::NodeType::Map: {
        Json out = Json::object();
        for (const auto& entry : node) {
            out[entry.first.Scalar()] = jsonOfYaml(entry.second);
        }
        return out;
    }
    case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const auto& item : node) {
            out.push_back(jsonOfYaml(item));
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
        return node.Scalar();
    }
    default:
        return nullptr;
    }
}

inline Json subscriptionFixture()
{
    QFile file(QStringLiteral(":/real_profile/subscription.yaml"));
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    return jsonOfYaml(YAML::Load(file.readAll().toStdString()));
}

} // namespace korvel::test
