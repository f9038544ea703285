#pragma once

// A panel client wired to stand-ins: a stand-in panel on 127.0.0.1, a scripted remote configuration service and
// fallback proxy, and a manual clock for every wait.

#include "models/constants.h"
#include "panel/api_service.h"
#include "support/event_wait.h"
#include "panel_server/panel_server.h"
#include "panel_server/panel_stand_ins.h"

#include <gtest/gtest.h>

namespace korvel::panel::test {

using korvel::testing::awaitTask;
using korvel::testing::settle;
using korvel::testing::start;
using korvel::testing::waitUntil;
using standin::HttpReply;
using standin::HttpRequest;
using standin::PanelServer;

class ApiFixture : public ::testing::Test {
protected:
    explicit ApiFixture(PanelKind kind = PanelKind::v2board)
        : panel(kind, clock), config(clock), api(config, fallbackProxy, environment, clock)
    {
        setCurrentApiBaseUrl(std::nullopt);
        // The service takes the configuration in its constructor, so the link back can only be
        // made once both exist.
        config.attach(&api);
        RemoteConfig remote;
        remote.ossApiType = kind == PanelKind::tessiv ? QStringLiteral("tessiv") : QStringLiteral("v2board");
        remote.apiHosts = {panel.origin()};
        config.config = remote;
        api.changeApiBase(panel.apiBase());
    }
    ~ApiFixture() override { setCurrentApiBaseUrl(std::nullopt); }

    // The message of the MessageError a task fails with.
    template <class T>
    QString failureText(QCoro::Task<T> task)
    {
        auto p = start(std::move(task));
        // This expectation does not stop the helper: a task that hangs without an error is also
        // reported below as "did not fail".
        EXPECT_TRUE(waitUntil([&] { return p->done; })) << "task did not end";
        try {
            if (p->error) {
                std::rethrow_exception(p->error);
            }
        } catch (const MessageError& e) {
            return e.message();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "failed with another error: " << e.what();
            return {};
        }
        ADD_FAILURE() << "did not fail";
        return {};
    }

    static RequestOptions request(const QString& path, const QString& method = QStringLiteral("GET"))
    {
        RequestOptions r;
        r.method = method;
        r.path = path;
        return r;
    }

    // The declaration order matters: the clock is built before the members that take it, and api,
    // built last, is destroyed first.
    ManualClock clock;
    PanelServer panel;
    standin::StandInEnvironment environment;
    standin::StandInConfigService config;
    standin::StandInFallbackProxy fallbackProxy;
    ApiService api;
};

} // namespace korvel::panel::test
