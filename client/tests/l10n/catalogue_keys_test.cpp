// Every catalogue compiled into the program holds the key list: the same keys in the same order, the argument keys
// bound to the same numbered functions, with exactly their parameters as placeholders.

#include "base/json.h"
#include "l10n/message_keys.h"
#include "l10n/messages_all.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

namespace korvel::l10n {
namespace {

QStringList presentCatalogues()
{
    QStringList names;
    for (const QString& file : QDir(QStringLiteral(":/l10n/intl")).entryList({"messages_*.json"}, QDir::Files)) {
        names << file.mid(9, file.size() - 14);
    }
    return names;
}

QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    QSet<QString> names;
    for (const auto& m : re.globalMatch(text)) {
        names << m.captured(1);
    }
    return names;
}

TEST(CatalogueKeysTest, TheKeyListHas1198KeysAnd67ArgumentKeysInUtf16Order)
{
    const auto& keys = messageKeys();
    ASSERT_EQ(keys.size(), 1198);
    EXPECT_EQ(std::count_if(keys.cbegin(), keys.cend(), [](const MessageKey& k) { return !k.parameters.isEmpty(); }),
              67);
    for (qsizetype i = 1; i < keys.size(); ++i) {
        // QString compares UTF-16 code units.
        EXPECT_LT(keys[i - 1].name, keys[i].name);
    }
    EXPECT_EQ(keys.first().name, "HistoryDoc");
    EXPECT_EQ(keys.last().name, "zoom");
}

TEST(CatalogueKeysTest, EveryCatalogueHoldsTheKeyList)
{
    const QStringList names = presentCatalogues();
    ASSERT_TRUE(names.contains("en"));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(catalogueNames().contains(name));
        QFile file(catalogueResource(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Json root = parseJson(file.readAll());
        EXPECT_EQ(root.value("locale", ""), name.toStdString());
        const Json& messages = root.at("messages");
        ASSERT_EQ(messages.size(), size_t(messageKeys().size()));
        int function = 0;
        auto it = messages.begin();
        for (const MessageKey& key : messageKeys()) {
            SCOPED_TRACE(key.name.toStdString());
            ASSERT_EQ(qstr(it.key()), key.name);
            const Json& message = it.value();
            if (key.parameters.isEmpty()) {
                EXPECT_TRUE(message.is_string());
            } else {
                ASSERT_TRUE(message.is_object());
                EXPECT_EQ(message.value("function", ""), "m" + std::to_string(function++));
                ASSERT_TRUE(message.value("text", Json()).is_string());
                const QStringList params = key.parameters;
                EXPECT_EQ(placeholders(qstr(message["text"])), QSet<QString>(params.cbegin(), params.cend()));
            }
            ++it;
        }
        // Each language is listed under its own name in every catalogue.
        EXPECT_EQ(qstr(messages.at("ko")), "한국어");
        EXPECT_EQ(qstr(messages.at("en")), "English");
        // Traditional Chinese writes its own name in traditional characters, and so do Korean and Vietnamese.
        const bool traditional = name == "zh_TW" || name == "ko" || name == "vi";
        EXPECT_EQ(qstr(messages.at("zh_TW")), traditional ? "中文繁體" : "中文繁体");
        EXPECT_NE(findExact(name), nullptr);
    }
}

} // namespace
} // namespace korvel::l10n
