/*
 * Checks a notice pop-up: the size it may take in a window, which links it passes on, how a body
 * turns into HTML, and how its header and close button behave. The fixture gives each dialog an
 * opener that only records URLs, so a test reads the recorded list to learn what got past the
 * scheme check. The size and link rules are static and run from tables without a shown widget. The
 * layout tests resize and show the dialog first, because positions and the scroll range mean
 * nothing before that.
 */
#include "pages/dashboard/notice_dialog.h"

#include "l10n/app_localizations.h"
#include "panel/http_client.h"
#include "richtext/image_cache.h"
#include "richtext/rich_html_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

class NoticeDialogTest : public ::testing::Test {
protected:
    // The locale is loaded before any dialog exists, so texts come out in English whatever the
    // machine's language is.
    NoticeDialogTest() { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }

    // The opener captures the fixture, so a dialog must not outlive the test that made it; the
    // returned pointer is held in a local for that reason.
    std::unique_ptr<NoticeDialog> dialog(const QString& title, const QString& content)
    {
        return std::make_unique<NoticeDialog>(title, content, images, QStringLiteral("Korvel-Test/1.0"),
                                              [this](const QUrl& url) {
                                                  opened << url;
                                                  return openerAnswer;
                                              });
    }

    panel::HttpClient http;
    // Built from the client above, so the declaration order matters: members are initialised top
    // down and destroyed bottom up.
    richtext::ImageCache images{http};
    QList<QUrl> opened;
    // What the opener reports back. For an accepted link this becomes the result of handleUrlTap.
    bool openerAnswer = true;
};

TEST_F(NoticeDialogTest, SizeLimitsFollowTheWindow)
{
    // Each side is 80 % of the window, and the width is then capped: 1280 gives 1024 and is cut to
    // 800, while 600 x 500 stays at 480 x 400.
    const struct {
        QSize window;
        QSize limit;
    } cases[] = {
        {{1280, 800}, {800, 640}}, // never wider than 800
        {{1000, 700}, {800, 560}},
        {{600, 500}, {480, 400}},
        {{380, 400}, {304, 320}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.width());
        EXPECT_EQ(NoticeDialog::maxSizeIn(c.window), c.limit);
    }
}

TEST_F(NoticeDialogTest, LinksOpenOnlyWithAWebScheme)
{
    const struct {
        const char* link;
        bool handedOn;
    } cases[] = {
        {"", false},
        {"example.com/path", false}, // no scheme
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"mailto:someone@example.com", false},
        {"https://example.com/a", true},
        {"http://example.com/b", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // The list is shared by all cases; without clearing it the http case would count the https
        // link as well.
        opened.clear();
        auto d = dialog(QStringLiteral("T"), QString());
        const bool result = NoticeDialog::handleUrlTap(QUrl(QString::fromUtf8(c.link)), [this](const QUrl& url) {
            opened << url;
            return openerAnswer;
        });
        EXPECT_EQ(result, c.handedOn);
        EXPECT_EQ(opened.size(), c.handedOn ? 1 : 0);
    }
    // The system cannot open it: nothing happens, nothing fails.
    openerAnswer = false;
    // The link has an accepted scheme, so the false result is the opener's own answer handed back.
    EXPECT_FALSE(NoticeDialog::handleUrlTap(QUrl(QStringLiteral("https://example.com")), [this](const QUrl& url) {
        opened << url;
        return openerAnswer;
    }));
}

TEST_F(NoticeDialogTest, BodiesGoThroughTheRichContentPath)
{
    // Bodies are compared by fragments of the resulting HTML. Plain text is escaped and wrapped in
    // a paragraph, so "a < b" becomes "<p>a &lt; b</p>", and a line break stays a plain newline
    // inside it.
    const struct {
        const char* name;
        QString content;
        QStringList contains;
        QStringList absent;
    } cases[] = {
        {"empty", QString(), {QStringLiteral("<p>")}, {}},
        {"plain text with a less-than", QStringLiteral("a < b"), {QStringLiteral("<p>a &lt; b</p>")}, {}},
        {"plain text with line breaks", QStringLiteral("one\ntwo"), {QStringLiteral("<p>one\ntwo</p>")}, {}},
        {"markdown keeps raw tags",
         QStringLiteral("# Title\n\nSome <b>bold</b> text"),
         {QStringLiteral("<h1>"), QStringLiteral("<b>bold</b>")},
         {}},
        {"html fragment",
         QStringLiteral("<p>Hello <a href=\"https://x.org\">x</a></p>"),
         {QStringLiteral("href=\"https://x.org\"")},
         {}},
        {"scripts never reach the renderer",
         QStringLiteral("<p>Hi</p><script>alert(1)</script>"),
         {QStringLiteral("<p>Hi</p>")},
         {QStringLiteral("script"), QStringLiteral("alert")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = dialog(QStringLiteral("Title"), c.content);
        for (const QString& part : c.contains) {
            EXPECT_TRUE(d->body()->fragment().contains(part)) << d->body()->fragment().toStdString();
        }
        // The text inside the script element must be gone too, not only its tags.
        for (const QString& part : c.absent) {
            EXPECT_FALSE(d->body()->fragment().contains(part)) << d->body()->fragment().toStdString();
        }
    }
}

TEST_F(NoticeDialogTest, ShowsTitleAndCloseButtonAndClosesOnlyThroughIt)
{
    auto d = dialog(QStringLiteral("Maintenance"), QString());
    d->resize(d->sizeIn(QSize(1280, 800)));
    d->show();
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Maintenance"));
    ASSERT_TRUE(d->closeButton()->isVisible());
    const QRect close = d->closeButton()->geometry();
    // QRect::right() is the last column inside the rectangle, hence the extra 1: in a dialog 100
    // wide, a button whose right() is 89 leaves 10 columns free.
    EXPECT_EQ(d->width() - close.right() - 1, NoticeDialog::kCloseInset);
    EXPECT_EQ(d->height() - close.bottom() - 1, NoticeDialog::kCloseInset);
    QSignalSpy closed(d.get(), &NoticeDialog::closeRequested);
    QTest::mouseClick(d->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(NoticeDialogTest, ALongNoticeScrollsInsideWhileTheHeaderAndCloseButtonStay)
{
    QString body;
    // Far more paragraphs than 560 pixels can hold, so the scroll bar is sure to have a range.
    for (int i = 0; i < 200; ++i) {
        body += QStringLiteral("<p>Line %1 of a long notice</p>").arg(i);
    }
    auto d = dialog(QStringLiteral("Long"), body);
    const QSize size = d->sizeIn(QSize(1000, 700));
    EXPECT_EQ(size, QSize(800, 560));
    d->resize(size);
    d->show();
    QScrollBar* bar = d->scrollArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // Mapped to the dialog's coordinates, so a move of any widget between the label and the dialog
    // would show up as well.
    const QPoint title = d->titleLabel()->mapTo(d.get(), QPoint());
    const QRect close = d->closeButton()->geometry();
    bar->setValue(bar->maximum());
    EXPECT_EQ(d->titleLabel()->mapTo(d.get(), QPoint()), title);
    EXPECT_EQ(d->closeButton()->geometry(), close);

    // A short one takes only the height it needs.
    auto shortOne = dialog(QStringLiteral("Short"), QStringLiteral("Hello"));
    // Same window as above, where 560 is the cap; staying below it shows that the height follows
    // the content.
    EXPECT_LT(shortOne->sizeIn(QSize(1000, 700)).height(), 560);
}

TEST_F(NoticeDialogTest, TappedLinksGoThroughTheGate)
{
    auto d = dialog(QStringLiteral("T"), QStringLiteral("<a href=\"https://x.org\">x</a>"));
    // The signal is emitted by hand in place of a click, which tests the connection from the body
    // to the opener. The refused link goes first, while the list is still empty.
    emit d->body()->linkTapped(QUrl(QStringLiteral("javascript:void(0)")));
    EXPECT_TRUE(opened.isEmpty());
    emit d->body()->linkTapped(QUrl(QStringLiteral("https://x.org")));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://x.org"))});
}

} // namespace
} // namespace korvel::dashboard
