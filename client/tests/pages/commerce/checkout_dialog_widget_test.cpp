#include "pages/commerce/checkout_dialog.h"

#include "navigation/dialog_route.h"
#include "pages/commerce/commerce_dialogs.h"
#include "pages/commerce/dialog_header.h"
#include "pages/commerce/scripted_opener.h"
#include "support/event_wait.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::commerce::test {
namespace {

using testing::waitUntil;

TEST(CheckoutDialog, ShowsTheCodeOrTheReminder)
{
    EXPECT_FALSE(qrCodeImage(QStringLiteral("https://pay.example/x"), 4).isNull());
    EXPECT_TRUE(qrCodeImage(QString(8000, QLatin1Char('x')), 4).isNull());

    ManualClock clock;
    Opener opener;
    opener.statuses = {0};
    PaymentCheckoutDialog qr(opener.request(true, QStringLiteral("QRDATA")), opener.hooks(), clock);
    auto* main = qr.mainLabel();
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->pixmap().isNull());
    // The quoted button name is kept on one line: its spaces do not break.
    const QString hint = qr.statusLabel()->text();
    EXPECT_EQ(QString(hint).replace(QChar(0x00A0), u' '), u"After scanning the QR code, click \"I have paid\"");
    EXPECT_TRUE(hint.endsWith(u"\"I\u00A0have\u00A0paid\""));
    // Its header is a band across the card's top, not a button inside it.
    EXPECT_EQ(navigation::DialogRoute::cardPadding(&qr), 0);
    DialogHeader* header = qr.header();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), u"Scan code to pay");
    EXPECT_EQ(header->colours().fill, ui::Theme::of(&qr).primary());

    // In the dark theme too the code is black modules on a white quiet zone, as payment apps read it.
    const ui::ThemeSettings before = ui::Theme::app().settings();
    ui::ThemeSettings dark = before;
    dark.dark = true;
    ui::Theme::app().apply(dark);
    const QImage shown = PaymentCheckoutDialog(opener.request(true, QStringLiteral("QRDATA")), opener.hooks(), clock)
                             .mainLabel()
                             ->pixmap()
                             .toImage();
    ui::Theme::app().apply(before);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(QColor(shown.pixel(2, 2)), QColor(Qt::white));
    // The finder pattern's outer ring starts at the quiet zone's end.
    const int inRing = int(4.5 * shown.width() / (21 + 8));
    EXPECT_EQ(QColor(shown.pixel(inRing, inRing)), QColor(Qt::black));

    PaymentCheckoutDialog reminder(opener.request(true, QString()), opener.hooks(), clock);
    EXPECT_TRUE(reminder.mainLabel()->text().startsWith(u"Order to be paid"));

    reminder.confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !reminder.state().isChecking(); }));
    EXPECT_EQ(reminder.statusLabel()->text(), u"Order to be paid");
    EXPECT_EQ(reminder.confirmButton()->text(), u"I have paid (10s)");
    EXPECT_FALSE(reminder.confirmButton()->isEnabled());
}

// The give-up question in the warning colour: its header and message, "Return" false, "Continue cancel" true.
TEST(CheckoutDialog, GiveUpQuestionIsAWarning)
{
    struct Case {
        const char* name;
        bool confirm;
        int code;
    };
    for (const Case& c : {Case{"return", false, 0}, Case{"continue", true, 1}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<WarningQuestion> dialog(warningDialog(
            QStringLiteral("Confirm to cancel order?"), QStringLiteral("System did not detect payment success"),
            QStringLiteral("Return"), QStringLiteral("Continue cancel")));
        EXPECT_EQ(navigation::DialogRoute::cardPadding(dialog.get()), 0);
        EXPECT_LE(dialog->maximumWidth(), 360);
        DialogHeader* header = dialog->header();
        ASSERT_TRUE(header);
        EXPECT_EQ(header->titleLabel()->text(), u"Confirm to cancel order?");
        EXPECT_EQ(header->colours().fill, QColor(0xFF, 0x98, 0x00));
        QLabel* message = dialog->messageLabel();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text(), u"System did not detect payment success");
        EXPECT_EQ(dialog->cancelButton()->text(), u"Return");
        EXPECT_EQ(dialog->confirmButton()->text(), u"Continue cancel");

        int finished = -1;
        QObject::connect(dialog.get(), &QDialog::finished, [&](int code) { finished = code; });
        (c.confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        EXPECT_EQ(finished, c.code);
    }
}

} // namespace
} // namespace korvel::commerce::test
