/*
 * Records what reaches the app log in an in-memory sink and checks that a Qt warning and the
 * client's own line each arrive there once, in order, while a debug message does not arrive.
 */
#include "util/qt_messages.h"

#include "util/common_print.h"

#include <QCoreApplication>
#include <QDebug>

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct Lines : AppLogSink {
    QList<QPair<LogLevel, QString>> lines;
    bool isAttached() const override { return true; }
    void addAppLog(LogLevel level, const QString& line) override { lines.append({level, line}); }
};

TEST(QtMessages, QtWarningsReachTheAppLogOnceAndTheClientsOwnLinesAreNotRepeated)
{
    Lines sink;
    CommonPrint::setSink(&sink);
    // The second call must not add a second forwarder, or the warning below would be recorded
    // twice and the list would hold 3 lines.
    utils::forwardQtWarningsToAppLog();
    utils::forwardQtWarningsToAppLog();

    qWarning("QPainter::begin: Paint device returned engine == 0");
    qDebug("chatter");
    CommonPrint::log(QStringLiteral("own line"));
    QCoreApplication::processEvents();
    // The sink lives on this test's stack, so it is detached before the assertions, which may
    // return early.
    CommonPrint::setSink(nullptr);

    ASSERT_EQ(sink.lines.size(), 2);
    EXPECT_EQ(sink.lines[0].first, LogLevel::warning);
    EXPECT_EQ(sink.lines[0].second, u"[APP] Qt: QPainter::begin: Paint device returned engine == 0");
    EXPECT_EQ(sink.lines[1].second, u"[APP] own line");
}

} // namespace
} // namespace korvel
