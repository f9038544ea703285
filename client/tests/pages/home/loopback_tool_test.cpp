// The loopback tool starts elevated from the client's own folder, without arguments; a refusal is only logged.

#include "pages/home/loopback_tool.h"

#include "platform/system_services.h"

#include <gtest/gtest.h>

namespace korvel::home {
namespace {

// Elevation is a Windows service: a stand-in that records the start and answers with a given result code.
class RecordingElevation : public platform::Elevation {
public:
    explicit RecordingElevation(qint64 result) : _result(result) {}
    qint64 runas(const QString& path, const QString& arguments) override
    {
        calls.append({path, arguments});
        return _result;
    }
    platform::WriteProtection writeProtection(const QString&) override { return platform::WriteProtection::unknown; }
    QList<QPair<QString, QString>> calls;

private:
    qint64 _result;
};

TEST(LoopbackTool, StartsTheToolBesideTheExecutableElevated)
{
    const struct {
        qint64 result;
        bool started;
    } cases[] = {{42, true}, {33, true}, {32, false}, {5, false}};
    for (const auto& c : cases) {
        RecordingElevation elevation(c.result);
        EXPECT_EQ(startLoopbackTool(elevation, QStringLiteral("/opt/Kor Vel")), c.started) << c.result;
        ASSERT_EQ(elevation.calls.size(), 1);
        EXPECT_EQ(elevation.calls.first().first, QStringLiteral("/opt/Kor Vel/EnableLoopback.exe"));
        EXPECT_TRUE(elevation.calls.first().second.isEmpty());
    }
}

} // namespace
} // namespace korvel::home
