// Every declared core setting changed as a user changes it (its row on the settings pages where it has one), then
// looked for where its declaration says it goes: the live update the core manager sends at once, and the profile
// written for the next start. A setting that arrives in neither, or in the wrong one, fails here.

#include "pages/settings/config_view.h"
#include "pages/settings/network_list_view.h"
#include "pages/settings/port_dialog.h"
#include "pages/settings/setting_writes.h"

#include "l10n/message_keys.h"
#include "profile/real_profile.h"
#include "providers/core_derived_state.h"
#include "ui/text_field.h"
#include "widgets/dialog.h"
#include "widgets/dialog_fixture.h"
#include "widgets/input_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace korvel::settings {
namespace {

using providers::patchClashConfigProvider;
using widgets::testing::DialogFixture;

class RowsRoute : public navigation::Route {
public:
    explicit RowsRoute(QList<QWidget*> rows) : _rows(std::move(rows)) {}

protected:
    QWidget* createWidget(QWidget* host) override
    {
        auto* page = new QWidget(host);
        auto* column = new QVBoxLayout(page);
        for (QWidget* row : _rows) {
            column->addWidget(row);
        }
        column->addStretch(1);
        return page;
    }

private:
    QList<QWidget*> _rows;
};

const QString kWalkDefaultUa = QStringLiteral("Korvel/default");

class CoreSettingsWalk : public DialogFixture {
protected:
    CoreSettingsWalk() : container(providers::buildConfigOverrides(Config{}))
    {
        rows = generalItems(PageEnv{&container, &state});
        QList<QWidget*> widgets;
        for (SettingRow* row : rows) {
            widgets << row;
        }
        korvel::testing::start(root.push(new RowsRoute(widgets)));
        settle();
    }

    SettingRow* rowTitled(const QString& title) const
    {
        for (SettingRow* row : rows) {
            const auto* label = row->item() ? qobject_cast<const QLabel*>(row->item()->titleView()) : nullptr;
            if (label && label->text() == title) {
                return row;
            }
        }
        return nullptr;
    }

    ClashConfig patch() { return container.read(patchClashConfigProvider); }

    // What the core manager sends with updateConfig right now.
    Json live() { return toJson(container.read(providers::updateParamsProvider)); }

    // The profile the next start writes from the stored settings, over a subscription that sets none of them.
    Json nextProfile()
    {
        MakeRealProfileState state;
        state.profilesPath = QStringLiteral("/home/user/.local/share/Korvel/profiles");
        state.profileId = 1;
        state.rawConfig = Json::parse(R"({"proxies": [], "proxy-groups": [], "rules": []})");
        state.realPatchConfig = patch();
        state.realPatchConfig.tun = state.realPatchConfig.tun.getRealTun(RouteMode::config);
        state.defaultUA = kWalkDefaultUa;
        return profile::makeRealProfile(std::move(state));
    }

    void submitInput(const QString& text)
    {
        auto* dialog = openDialog<widgets::InputDialog>();
        ASSERT_NE(dialog, nullptr);
        QLineEdit* edit = dialog->textField()->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        dialog->submitButton()->click();
        settle();
    }

    // One port through the port dialog of the "Port" row.
    void submitPort(PortDialogController::Field field, qint64 value)
    {
        SettingRow* row = rowTitled(l10n::currentAppLocalizations().port());
        ASSERT_NE(row, nullptr);
        row->item()->tap();
        settle();
        auto* dialog = openDialog<PortDialog>();
        ASSERT_NE(dialog, nullptr);
        if (field != PortDialogController::mixed) {
            dialog->moreButton()->click();
            settle();
        }
        QLineEdit* edit = dialog->textField(field)->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(value));
        dialog->submitButton()->click();
        settle();
    }

    // Changes setting to a value other than its default the way a user does; gives the value that must arrive.
    template <class T>
    T change(const CoreSetting<T>& setting)
    {
        const T before = setting.defaultValue();
        if constexpr (std::is_same_v<T, qint64>) {
            const QList<std::pair<const CoreSetting<qint64>*, PortDialogController::Field>> ports{
                {&core_settings::mixedPort, PortDialogController::mixed},
                {&core_settings::port, PortDialogController::http},
                {&core_settings::socksPort, PortDialogController::socks},
                {&core_settings::redirPort, PortDialogController::redir},
                {&core_settings::tproxyPort, PortDialogController::tproxy},
            };
            for (const auto& [port, field] : ports) {
                if (port == &setting) {
                    const qint64 value = 20000 + field;
                    submitPort(field, value);
                    return value;
                }
            }
            if (setting.row == CoreRow::number) {
                SettingRow* row = rowTitled(l10n::currentAppLocalizations().byKey(QString::fromUtf8(setting.title)));
                EXPECT_NE(row, nullptr);
                if (row) {
                    row->item()->tap();
                    settle();
                    submitInput(QString::number(setting.max));
                }
                return setting.max;
            }
        }
        if constexpr (!std::is_same_v<T, std::optional<QString>>) {
            if (setting.row == CoreRow::toggle) {
                SettingRow* row = rowTitled(l10n::currentAppLocalizations().byKey(QString::fromUtf8(setting.title)));
                EXPECT_NE(row, nullptr);
                if (row) {
                    row->item()->tap();
                    settle();
                }
                return before == setting.on ? setting.off : setting.on;
            }
        }
        // No row on these pages: written as the row of its own view writes it.
        T value = before;
        if constexpr (std::is_same_v<T, bool>) {
            value = !before;
        } else if constexpr (std::is_same_v<T, qint64>) {
            value = before + 7;
        } else if constexpr (std::is_same_v<T, std::optional<QString>>) {
            value = QStringLiteral("Walker/1.0");
        } else {
            const QList<T> all = enumValues<T>();
            value = all.at((all.indexOf(before) + 1) % all.size());
        }
        writeCoreSetting(container, setting, value);
        return value;
    }

    state::Container container;
    QList<SettingRow*> rows;
};

TEST_F(CoreSettingsWalk, EverySettingArrivesWhereItsDeclarationSays)
{
    int walked = 0;
    forEachCoreSetting([&](const auto& setting, const char* key) {
        SCOPED_TRACE(key);
        ++walked;
        const Json liveBefore = live();
        const Json profileBefore = nextProfile();
        const auto value = change(setting);
        const Json want = coreValue(value);
        korvel::testing::waitUntil([&] { return patch().*setting.field == value; });
        ASSERT_EQ(patch().*setting.field, value) << "the row wrote the setting";
        ASSERT_NE(want, coreValue(setting.defaultValue()));

        const Json now = live();
        if (setting.apply == CoreApply::nextStart) {
            EXPECT_EQ(now, liveBefore) << "applies at the next start only";
        } else {
            EXPECT_EQ(now.value(key, Json()), want) << "the live update carries it";
        }
        const Json profile = nextProfile();
        if (setting.reachesProfile()) {
            EXPECT_EQ(profile.value(key, Json()), want) << "the next start's profile carries it";
        } else {
            EXPECT_EQ(profile, profileBefore) << "the profile keeps it as it was";
        }
    });
    EXPECT_EQ(walked, int(std::tuple_size_v<std::decay_t<decltype(core_settings::all())>>));
}

// A declared text is a message key of the catalogues, or a name shown as written in every language ("IPv6").
TEST(CoreSettingTexts, AreMessageKeysOrNames)
{
    QSet<QString> known;
    for (const l10n::MessageKey& key : l10n::messageKeys()) {
        known.insert(key.name);
    }
    forEachCoreSetting([&](const auto& setting, const char* key) {
        SCOPED_TRACE(key);
        for (const char* text : {setting.title, setting.subtitle, setting.unit, setting.label, setting.rangeTip}) {
            if (text) {
                const QString name = QString::fromUtf8(text);
                EXPECT_TRUE(known.contains(name) || name.front().isUpper()) << text;
            }
        }
    });
}

// The TUN section's rows, not declared one by one: the section reaches both, as the core receives it.
TEST_F(CoreSettingsWalk, TheTunRowsReachTheLiveUpdateAndTheProfile)
{
    const PageEnv env{&container, &state};
    SettingRow* tun = tunItem(env);
    SettingRow* stack = tunStackItem(env);
    korvel::testing::start(root.push(new RowsRoute({tun, stack})));
    settle();
    tun->item()->tap();
    stack->item()->tap();
    settle();
    auto* stacks = openDialog<widgets::OptionsDialog>();
    ASSERT_NE(stacks, nullptr);
    stacks->rows()[0]->tap();
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return patch().tun.stack == TunStack::gvisor; }));
    for (const Json& section : {live()["tun"], nextProfile()["tun"]}) {
        EXPECT_EQ(section["enable"], Json(true));
        EXPECT_EQ(section["stack"], Json("gvisor"));
        EXPECT_EQ(section["auto-route"], Json(true));
    }
}

} // namespace
} // namespace korvel::settings
