#include "pages/commerce/checkout_dialog.h"

#include "pages/commerce/scripted_opener.h"
#include "support/event_wait.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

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
    EXPECT_EQ(qr.statusLabel()->text(), u"After scanning the QR code, click \"I have paid\"");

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

} // namespace
} // namespace korvel::commerce::test
