/*
 * Drives the port form without any widgets: tests type text into fields, call submit, and compare
 * the returned ports or the error left on a field. A table covers single submits, a second test
 * follows one controller through a series of edits to see when Submit is available, and a third
 * checks the way from a ClashConfig and back. In the PortValues literals the mixed port comes
 * first, http second, socks third and tproxy last, and 0 means that a listener is off.
 */
#include "pages/settings/port_dialog_controller.h"

#include <gtest/gtest.h>

namespace korvel::settings {
namespace {

using F = PortDialogController::Field;

// Error texts are compared word for word, so the language is fixed to English here.
const l10n::AppLocalizations& english()
{
    return l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
}

struct Edit {
    F field;
    QString text;
};

// The table fills this by position, so the order of the members matters, and rows that stop early
// rely on the defaults of the last ones.
struct Scenario {
    const char* name;
    PortValues start;
    QList<Edit> edits;
    // Opens the form before the edits are made; otherwise only the mixed port is shown.
    bool expand = false;
    // None: Submit is refused.
    std::optional<PortValues> written;
    // Expected error of a field after Submit.
    std::optional<std::pair<F, QString>> error{};
    // Set where a form that started collapsed must have been opened by submit itself.
    bool expandedAfter = false;
};

TEST(PortDialogController, SubmitChecksEveryFieldThatWillBeWritten)
{
    const auto& l = english();
    // The defaults are a mixed port of 7892 with the other listeners off, as the row with blanks
    // around a number shows.
    const PortValues fresh;
    // For the mixed port 1024 passes, while 1023, 65536 and 0 are refused; the other ports also
    // accept 0. Conflicts are found on parsed numbers, so "08080" clashes with 8080, but two zeros
    // do not clash. Fields that are hidden are checked like shown ones, and an error or conflict
    // there opens the form.
    const QList<Scenario> scenarios{
        {"a new configuration submits collapsed", fresh, {}, false, fresh},
        {"a new configuration submits expanded: zero is off", fresh, {}, true, fresh},
        {"mixed port changed", fresh, {{F::mixed, QStringLiteral("7890")}}, false, PortValues{7890, 0, 0, 0, 0}},
        {"bounds pass",
         fresh,
         {{F::mixed, QStringLiteral("1024")}, {F::socks, QStringLiteral("65535")}},
         true,
         PortValues{1024, 0, 65535, 0, 0}},
        {"below the range",
         fresh,
         {{F::mixed, QStringLiteral("1023")}},
         false,
         std::nullopt,
         std::pair{F::mixed, QStringLiteral("Mixed port must be between 1024 and 65535")}},
        {"above the range",
         fresh,
         {{F::mixed, QStringLiteral("65536")}},
         false,
         std::nullopt,
         std::pair{F::mixed, QStringLiteral("Mixed port must be between 1024 and 65535")}},
        {"the mixed port is never off",
         fresh,
         {{F::mixed, QStringLiteral("0")}},
         false,
         std::nullopt,
         std::pair{F::mixed, QStringLiteral("Mixed port must be between 1024 and 65535")}},
        {"not a number",
         fresh,
         {{F::mixed, QStringLiteral("80a")}},
         false,
         std::nullopt,
         std::pair{F::mixed, QStringLiteral("Mixed port must be a number")}},
        {"empty",
         fresh,
         {{F::mixed, QStringLiteral("")}},
         false,
         std::nullopt,
         std::pair{F::mixed, QStringLiteral("Mixed port cannot be empty")}},
        {"a hidden field in error is checked and shown",
         fresh,
         {{F::socks, QStringLiteral("80")}},
         false,
         std::nullopt,
         std::pair{F::socks, QStringLiteral("SOCKS port must be 0 (off) or between 1024 and 65535")},
         true},
        {"a hidden negative port is refused",
         fresh,
         {{F::redir, QStringLiteral("-1")}},
         false,
         std::nullopt,
         std::pair{F::redir, QStringLiteral("Redir port must be 0 (off) or between 1024 and 65535")},
         true},
        {"conflicts compare numbers",
         fresh,
         {{F::mixed, QStringLiteral("8080")}, {F::http, QStringLiteral("08080")}},
         true,
         std::nullopt,
         std::pair{F::mixed, QStringLiteral("Please enter a different port")},
         true},
        {"a conflict with a hidden field",
         PortValues{7892, 0, 7893, 0, 0},
         {{F::mixed, QStringLiteral("7893")}},
         false,
         std::nullopt,
         std::pair{F::mixed, QStringLiteral("Please enter a different port")},
         true},
        {"several listeners off do not conflict",
         PortValues{7892, 0, 0, 0, 0},
         {},
         true,
         PortValues{7892, 0, 0, 0, 0},
         std::nullopt,
         true},
        {"blanks around a number",
         fresh,
         {{F::tproxy, QStringLiteral(" 7895 ")}},
         true,
         PortValues{7892, 0, 0, 0, 7895},
         std::nullopt,
         true},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        PortDialogController controller(s.start, l);
        if (s.expand) {
            controller.toggleExpanded();
        }
        for (const Edit& edit : s.edits) {
            controller.field(edit.field).setText(edit.text);
        }
        // Submit has to run before the checks below, since it is what sets the errors and opens
        // the form. A refused submit returns nullopt, which is what a row without written ports
        // expects.
        EXPECT_EQ(controller.submit(), s.written);
        if (s.error) {
            EXPECT_EQ(controller.field(s.error->first).error(), s.error->second);
        }
        EXPECT_EQ(controller.expanded(), s.expandedAfter || s.expand);
    }
}

// A single controller is used throughout, so each step starts from the texts and errors left by
// the one before.
TEST(PortDialogController, SubmitIsOffWhileAShownFieldsErrorStands)
{
    const auto& l = english();
    PortDialogController controller(PortValues{7892, 0, 7893, 0, 0}, l);
    EXPECT_TRUE(controller.canSubmit());
    // Typing alone is enough to check the field: canSubmit changes without a submit in between.
    controller.field(F::mixed).setText(QStringLiteral("80"));
    EXPECT_FALSE(controller.canSubmit());
    controller.field(F::mixed).setText(QStringLiteral("7000"));
    EXPECT_TRUE(controller.canSubmit());

    // A hidden field's error leaves Submit on, so that pressing it opens the form on that field.
    controller.field(F::socks).setText(QStringLiteral("80"));
    EXPECT_TRUE(controller.canSubmit());
    // The socks error was hidden, so Submit was still available. Pressing it is refused and opens
    // the form, and from then on the same error is a shown one and turns Submit off.
    EXPECT_FALSE(controller.submit());
    ASSERT_TRUE(controller.expanded());
    EXPECT_FALSE(controller.canSubmit());

    // A conflict mended in the other field no longer holds Submit back, though its message stands until checked.
    controller.field(F::socks).setText(QStringLiteral("7001"));
    // Both fields now hold 7001, and the message lands on http, the field typed last.
    controller.field(F::http).setText(QStringLiteral("7001"));
    EXPECT_FALSE(controller.canSubmit());
    controller.field(F::socks).setText(QStringLiteral("7002"));
    // Moving socks to 7002 does not check http again, so its old message remains. Whether Submit
    // is available must therefore depend on the conflict itself and not on the message.
    ASSERT_TRUE(controller.field(F::http).error());
    EXPECT_TRUE(controller.canSubmit());
    EXPECT_EQ(controller.submit(), (PortValues{7000, 7001, 7002, 0, 0}));
}

// Ports that the configuration does not set show as "0" in the form.
TEST(PortDialogController, FieldsStartFromTheConfigurationAndApplyKeepsTheRest)
{
    const auto& l = english();
    ClashConfig config;
    config.mixedPort = 7000;
    config.socksPort = 7001;
    config.allowLan = true;
    PortDialogController controller(PortValues::of(config), l);
    EXPECT_EQ(controller.field(F::mixed).text(), QStringLiteral("7000"));
    EXPECT_EQ(controller.field(F::socks).text(), QStringLiteral("7001"));
    EXPECT_EQ(controller.field(F::http).text(), QStringLiteral("0"));
    // Ports are replaced as a whole, zeros included: socks goes from 7001 to 0 and is not left
    // alone. The second value lands in the field named port, and settings that are not ports, such
    // as allowLan, are carried over.
    const ClashConfig applied = PortValues{8000, 8001, 0, 0, 0}.applyTo(config);
    EXPECT_EQ(applied.mixedPort, 8000);
    EXPECT_EQ(applied.port, 8001);
    EXPECT_EQ(applied.socksPort, 0);
    EXPECT_TRUE(applied.allowLan);
}

} // namespace
} // namespace korvel::settings
