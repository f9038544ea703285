/*
 * Checks plain value records: seven readers that turn the JSON of different IP lookup services
 * into one IpInfo, then how Result, FileInfo and Field compare, print and describe themselves. The
 * tests share no state and work on in-memory values, so their order is free. The reader test is a
 * table, so a further service needs one more row and no new code.
 */
#include "models/shared_records.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(IpInfo, EachReaderTakesItsServiceKeys)
{
    using Reader = IpInfo (*)(const Json&);
    struct Case {
        const char* name;
        Reader reader;
        const char* ipKey;
        const char* countryKey;
    } cases[] = {
        {"ipwho.is", &IpInfo::fromIpWhoIsJson, "ip", "country_code"},
        {"myip", &IpInfo::fromMyIpJson, "ip", "cc"},
        {"ipapi.co", &IpInfo::fromIpApiCoJson, "ip", "country_code"},
        {"ident.me", &IpInfo::fromIdentMeJson, "ip", "cc"},
        {"ip-api", &IpInfo::fromIpAPIJson, "query", "countryCode"},
        {"ip.sb", &IpInfo::fromIpSbJson, "ip", "country_code"},
        {"ipinfo.io", &IpInfo::fromIpInfoIoJson, "ip", "country"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra "city" key shows that a reader ignores fields it does not need.
        EXPECT_EQ(c.reader(Json{{c.ipKey, "203.0.113.7"}, {c.countryKey, "JP"}, {"city", "Tokyo"}}),
                  (IpInfo{"203.0.113.7", "JP"}));
        // In order: country missing, country null, a number where the address text belongs, and an
        // array in place of an object. Each has to end in the same FormatError, so callers need to
        // handle one kind of failure.
        const Json broken[] = {
            Json{{c.ipKey, "203.0.113.7"}},
            Json{{c.ipKey, "203.0.113.7"}, {c.countryKey, nullptr}},
            Json{{c.ipKey, 7}, {c.countryKey, "JP"}},
            Json::array(),
        };
        for (const Json& j : broken) {
            // A try block instead of EXPECT_THROW, because the message is checked too. ADD_FAILURE
            // is reached only when the reader accepts the bad input, and it prints that input.
            try {
                c.reader(j);
                ADD_FAILURE() << dumpJson(j).toStdString();
            } catch (const FormatError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("invalid json"));
            }
        }
    }
    // The address of this service stands under "query". An "ip" key is no fallback, even beside a
    // good country code.
    EXPECT_THROW(IpInfo::fromIpAPIJson(Json{{"ip", "203.0.113.7"}, {"countryCode", "JP"}}), FormatError);
}

TEST(Result, SuccessAndErrorByValue)
{
    const auto ok = Result<IpInfo>::success(IpInfo{"203.0.113.7", "JP"});
    EXPECT_EQ(ok.type, ResultType::success);
    EXPECT_EQ(ok.message, QString());
    EXPECT_EQ(ok, Result<IpInfo>::success(IpInfo{"203.0.113.7", "JP"}));
    // A success may carry no data, and it then differs from a success that does.
    EXPECT_NE(ok, Result<IpInfo>::success(std::nullopt));
    const auto cancelled = Result<IpInfo>::error(QStringLiteral("cancelled"));
    EXPECT_EQ(cancelled.type, ResultType::error);
    EXPECT_FALSE(cancelled.data.has_value());
    EXPECT_EQ(toString(cancelled),
              QStringLiteral("Result<IpInfo>(data: null, type: ResultType.error, message: cancelled)"));
    // Equal contents of another data type are another type altogether.
    static_assert(!std::equality_comparable_with<Result<qint64>, Result<double>>);
    // Both values read as 1, so the printed text has to tell the data types apart.
    EXPECT_NE(toString(Result<qint64>::success(1)), toString(Result<QString>::success(QStringLiteral("1"))));
}

TEST(FileInfo, DescribesSizeAndAge)
{
    const QDateTime now(QDate(2024, 6, 10), QTime(12, 0));
    // 2048 bytes are 2 * 1024, hence "2KB". The current time is passed in, so the age is three
    // days on whatever day the test runs.
    const FileInfo info{2048, now.addDays(-3)};
    EXPECT_EQ(info.desc(now, date_ext::AgoTexts::english()), QStringLiteral("2KB  ·  3 days ago"));
}

TEST(Field, ValidatorIsOptional)
{
    Field plain{QStringLiteral("Host"), QString(), std::nullopt};
    EXPECT_TRUE(toString(plain).endsWith(QStringLiteral("validator: null)")));
    const Field::Validator notEmpty([](const QString& v) -> std::optional<QString> {
        return v.isEmpty() ? std::optional<QString>(QStringLiteral("Required")) : std::nullopt;
    });
    Field checked = plain;
    checked.validator = notEmpty;
    EXPECT_EQ((*checked.validator)(QString()), QStringLiteral("Required"));
    // C++ cannot compare two callables by what they do, so equality has to come from the
    // validator's identity: adding one makes the fields differ, copying the field keeps them
    // equal.
    EXPECT_NE(plain, checked);
    Field copy = checked;
    EXPECT_EQ(copy, checked);
}

} // namespace
} // namespace korvel
