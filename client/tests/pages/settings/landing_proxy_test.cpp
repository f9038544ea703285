// The chain proxies as stored (the document's shape, enc1 passwords, unreadable entries kept), the page's
// commands with the profile applied when the proxy in use changes, and the edit form's checks.

#include "pages/settings/landing_proxy_controller.h"
#include "pages/settings/landing_proxy_store.h"
#include "pages/settings/landing_proxy_view.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"

#include "l10n/app_localizations.h"
#include "storage/prefs_cipher.h"
#include "support/event_wait.h"
#include "ui/text_field.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace korvel::settings {
namespace {

using korvel::testing::awaitTask;

// Every test uses this one cipher, built on first use with a fixed 32-byte key. Text written by
// one store can be decrypted by another only because both get the same key.
const storage::PrefsCipher& cipher()
{
    static const storage::PrefsCipher instance(QByteArray(32, 'k'));
    return instance;
}

Json parse(const QString& text) { return Json::parse(text.toStdString()); }

// Sets only the id and server. The rest keeps the LandingProxy defaults, and the expectations
// below rely on them: port 1080, protocol socks5 and an empty password.
LandingProxy proxy(const char* id, const char* ip = "1.2.3.4")
{
    LandingProxy p;
    p.id = QString::fromUtf8(id);
    p.ip = QString::fromUtf8(ip);
    return p;
}

// Writes two proxies, checks the raw JSON, then reads the text back and compares it with the
// original item.
TEST(LandingProxyStore, TheDocumentKeepsItsShapeAndEncryptsPasswords)
{
    LandingProxyStore store;
    LandingProxy a = proxy("1");
    // The spaces at both ends are deliberate: trimming on the way out or back in would break the
    // equality check at the end.
    a.password = QStringLiteral(" secret ");
    a.username = QStringLiteral("u");
    store.items << a << proxy("2");
    store.activeId = QStringLiteral("1");
    const QString text = store.toText(cipher());
    const Json doc = parse(text);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc.begin().key(), "activeId");
    EXPECT_EQ(doc["activeId"], "1");
    const Json& first = doc["items"][0];
    // Keys are collected in a vector so that their order counts too. The expected order is not
    // alphabetical, so Json has to iterate in the order of writing.
    std::vector<std::string> keys;
    for (auto it = first.begin(); it != first.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "ip", "port", "username", "password", "protocol"}));
    EXPECT_EQ(first["port"], 1080);
    // Only the prefix is compared here. That the encrypted part holds the right password is shown
    // by reading the document back below.
    EXPECT_TRUE(QString::fromStdString(first["password"].get<std::string>()).startsWith(QStringLiteral("enc1:")));
    EXPECT_EQ(doc["items"][1]["password"], "") << "an empty password stays empty";

    const LandingProxyStore read = LandingProxyStore::fromText(text, cipher());
    EXPECT_EQ(read.activeId, QStringLiteral("1"));
    ASSERT_EQ(read.items.size(), 2);
    EXPECT_EQ(read.items[0], a) << "the password with its spaces";
}

// The prefix decides how a password is read. "plain" has none and is taken as it stands, while
// "enc1:AAAA" has it but does not decrypt, which empties the password and still keeps the entry
// among the readable items. Neither entry has a port or protocol, so both fall back to the
// defaults.
TEST(LandingProxyStore, ReadingOldPlainAndDamagedPasswords)
{
    const QString text = QStringLiteral(
        R"({"activeId":null,"items":[{"id":"1","ip":"a","password":"plain"},{"id":"2","ip":"b","password":"enc1:AAAA"}]})");
    const LandingProxyStore read = LandingProxyStore::fromText(text, cipher());
    ASSERT_EQ(read.items.size(), 2);
    EXPECT_EQ(read.items[0].password, QStringLiteral("plain"));
    EXPECT_EQ(read.items[1].password, QString()) << "a password that does not decrypt reads as empty";
    EXPECT_EQ(read.items[0].protocol, QStringLiteral("socks5"));
    EXPECT_EQ(read.items[0].port, 1080);
    // Writing the store again is what turns a plain password into an encrypted one.
    const Json rewritten = parse(read.toText(cipher()));
    EXPECT_TRUE(QString::fromStdString(rewritten["items"][0]["password"].get<std::string>()).startsWith("enc1:"));
}

TEST(LandingProxyStore, UnreadableDocumentsAreEmptyAndUnreadableEntriesAreKept)
{
    struct Case {
        const char* name;
        std::optional<QString> text;
    };
    // Each text fails at a different level, from no text at all to a single value of the wrong
    // type, and each must give an empty store instead of an error. In the last row the list is
    // valid, so what is tested is that the number 5 reads as no active id.
    const Case empty[] = {
        {"none", std::nullopt},
        {"not json", QStringLiteral("{")},
        {"not an object", QStringLiteral("[1]")},
        {"items not a list", QStringLiteral(R"({"items":{}})")},
        {"active id a number", QStringLiteral(R"({"activeId":5,"items":[]})")},
    };
    for (const Case& c : empty) {
        const LandingProxyStore store = LandingProxyStore::fromText(c.text, cipher());
        EXPECT_TRUE(store.items.isEmpty()) << c.name;
        EXPECT_TRUE(store.unreadable.isEmpty()) << c.name;
        EXPECT_EQ(store.activeId, std::nullopt) << c.name;
    }

    const QString text = QStringLiteral(R"({"activeId":"2","items":[{"id":"1","ip":"a","port":"1080"},)"
                                        R"({"id":"2","ip":"b","port":8080}]})");
    // Entry 1 has its port as the string "1080" and goes to unreadable; entry 2 has a number and
    // becomes an item. One bad entry must not cost the user the rest of the list.
    LandingProxyStore store = LandingProxyStore::fromText(text, cipher());
    ASSERT_EQ(store.items.size(), 1);
    EXPECT_EQ(store.items[0].id, QStringLiteral("2"));
    ASSERT_EQ(store.unreadable.size(), 1) << "a port stored as text is skipped, not dropped";
    store.items << proxy("3");
    const Json doc = parse(store.toText(cipher()));
    ASSERT_EQ(doc["items"].size(), 3u);
    // Readable items are written first and unreadable ones after them: 2, then the added 3, then
    // entry 1 at index 2. The entry moves from first to last, but its port is still a string.
    EXPECT_EQ(doc["items"][2]["port"], "1080") << "the unreadable entry is written back as it stood";
}

// Without a label the title is server and port; a label replaces it. The subtitle keeps the
// address in both cases, and the caller's auth note is added once a username is set, even though
// no password is.
TEST(LandingProxyTexts, TitleAndSubtitle)
{
    LandingProxy p = proxy("1", "10.0.0.1");
    p.port = 7890;
    EXPECT_EQ(p.title(), QStringLiteral("10.0.0.1:7890"));
    EXPECT_EQ(p.subtitle(QStringLiteral("Requires auth")), QStringLiteral("SOCKS5 · 10.0.0.1:7890"));
    p.label = QStringLiteral("Tokyo");
    p.username = QStringLiteral("me");
    p.protocol = QStringLiteral("http");
    EXPECT_EQ(p.title(), QStringLiteral("Tokyo"));
    EXPECT_EQ(p.subtitle(QStringLiteral("Requires auth")), QStringLiteral("HTTP · 10.0.0.1:7890 · Requires auth"));
}

// Replaces the page's storage, dialogs and profile reload with members that a test can fill and
// read. The hooks capture this, so a controller or view using them must not outlive the fixture.
class LandingProxyTest : public ::testing::Test {
protected:
    // The tests compare English messages, so the language is fixed before any form or view is
    // built.
    LandingProxyTest() { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }

    LandingProxyHooks hooks()
    {
        LandingProxyHooks h;
        // None of these hooks suspends, so each has run to its end when the call returns. Waiting
        // in the tests is therefore for the code that calls them.
        h.load = [this]() -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> text = stored;
            co_return text;
        };
        h.save = [this](QString text) -> QCoro::Task<> {
            stored = text;
            // The count shows that a command wrote nothing, which the stored text alone could not
            // tell from writing the same text again.
            ++writes;
            co_return;
        };
        h.reapply = [this]() -> QCoro::Task<> {
            ++reapplies;
            co_return;
        };
        h.confirmDelete = [this](QString name) -> QCoro::Task<std::optional<bool>> {
            deleteNames << name;
            // Answers are used up in the order queued. An empty queue gives nullopt, the same as a
            // dialog closed without a choice, so a forgotten answer deletes nothing.
            const std::optional<bool> answer = confirms.isEmpty() ? std::nullopt : confirms.takeFirst();
            co_return answer;
        };
        h.edit = [this](std::optional<LandingProxy> proxy) -> QCoro::Task<std::optional<LandingProxy>> {
            edited << proxy;
            // Works like the confirm queue: nullopt stands for leaving the edit page without
            // saving.
            const std::optional<LandingProxy> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
            co_return answer;
        };
        return h;
    }

    // Call this only after something has been stored, because an empty string is not valid JSON.
    Json doc() { return parse(stored.value_or(QString())); }

    std::optional<QString> stored;
    int writes = 0;
    int reapplies = 0;
    QStringList deleteNames;
    QList<std::optional<bool>> confirms;
    QList<std::optional<LandingProxy>> edited;
    QList<std::optional<LandingProxy>> answers;
};

// The controller counts as loading from its construction until load finishes. A new proxy is
// stored but not activated, so activeId stays null and the profile is not applied again.
TEST_F(LandingProxyTest, AddingToNoListWritesOneInactiveItem)
{
    LandingProxyController controller(hooks(), cipher());
    EXPECT_TRUE(controller.isLoading());
    awaitTask(controller.load());
    EXPECT_FALSE(controller.isLoading());
    EXPECT_TRUE(controller.store().items.isEmpty());
    answers << std::nullopt;
    awaitTask(controller.add());
    EXPECT_EQ(writes, 0) << "leaving the edit page stores nothing";
    answers << proxy("1");
    awaitTask(controller.add());
    EXPECT_TRUE(doc()["activeId"].is_null());
    EXPECT_EQ(doc()["items"].size(), 1u);
    EXPECT_EQ(reapplies, 0);
}

// Follows one controller through a chain of commands, with reapplies as a running total. Each
// expected count depends on all the steps before it, so a step added in the middle shifts the
// later numbers.
TEST_F(LandingProxyTest, ActivatingEditingAndDeletingApplyTheProfileOnlyForTheProxyInUse)
{
    LandingProxyStore start;
    start.items << proxy("1") << proxy("2");
    stored = start.toText(cipher());
    LandingProxyController controller(hooks(), cipher());
    awaitTask(controller.load());

    awaitTask(controller.activate(controller.store().items[0]));
    awaitTask(controller.activate(controller.store().items[1]));
    EXPECT_EQ(doc()["activeId"], "2") << "one active proxy at a time";
    EXPECT_EQ(reapplies, 2);
    // Activating works as a switch. The first two calls move the choice to 1 and then to 2; this
    // third call names the proxy already in use and clears it, which also has to reach the
    // profile.
    awaitTask(controller.activate(controller.store().items[1]));
    EXPECT_TRUE(doc()["activeId"].is_null()) << "enabling the active one disables it";
    EXPECT_EQ(reapplies, 3);

    // Brings the total to 4, so the edit that follows accounts for the fifth.
    awaitTask(controller.activate(controller.store().items[0]));
    LandingProxy moved = controller.store().items[0];
    moved.ip = QStringLiteral("9.9.9.9");
    answers << moved;
    awaitTask(controller.edit(controller.store().items[0]));
    EXPECT_EQ(doc()["items"][0]["ip"], "9.9.9.9");
    EXPECT_EQ(reapplies, 5) << "the proxy in use was edited: the core must dial the new server";
    // This proxy is not in use, so its new label is saved and the total stays at 5.
    LandingProxy other = controller.store().items[1];
    other.label = QStringLiteral("x");
    answers << other;
    awaitTask(controller.edit(controller.store().items[1]));
    EXPECT_EQ(reapplies, 5);

    // One answer for each remove call below: the first is closed without a choice and keeps both
    // proxies, the second deletes the inactive one, the third deletes the one in use.
    confirms << std::nullopt << true << true;
    awaitTask(controller.remove(controller.store().items[1]));
    EXPECT_EQ(controller.store().items.size(), 2);
    awaitTask(controller.remove(controller.store().items[1]));
    // The label appears twice because the question was also asked the time it was left unanswered.
    EXPECT_EQ(deleteNames, QStringList({"x", "x"}));
    EXPECT_EQ(reapplies, 5) << "deleting an inactive proxy applies nothing";
    // Deleting the proxy in use must clear activeId as well, otherwise it would point to an item
    // that is gone. That change is the sixth reapply.
    awaitTask(controller.remove(controller.store().items[0]));
    EXPECT_EQ(deleteNames.last(), QStringLiteral("9.9.9.9")) << "the server when there is no label";
    EXPECT_TRUE(doc()["activeId"].is_null());
    EXPECT_EQ(doc()["items"].size(), 0u);
    EXPECT_EQ(reapplies, 6);
}

TEST_F(LandingProxyTest, TheFormChecksServerAndPortAndKeepsThePasswordAsTyped)
{
    // The clock moves only when told to, so the id made from it in submit can be compared exactly
    // further down.
    ManualClock clock;
    LandingProxyForm form(std::nullopt);
    EXPECT_EQ(form.port, QStringLiteral("1080"));
    EXPECT_EQ(form.protocol, QStringLiteral("socks5"));
    EXPECT_EQ(form.submit(clock), std::nullopt);
    EXPECT_EQ(form.ipError(), QStringLiteral("Please enter server address"));
    form.ip = QStringLiteral("  proxy.example.com ");
    struct Case {
        const char* port;
        const char* error;
    };
    // Port errors are read directly, without a submit. A lone blank counts as missing, not
    // invalid, so blanks are removed before the emptiness check. Keep " 8080 " last: the loop
    // leaves it in the form, and the submit below needs a valid port.
    for (const Case& c :
         {Case{"0", "Please enter valid port (1-65535)"}, Case{"65536", "Please enter valid port (1-65535)"},
          Case{"abc", "Please enter valid port (1-65535)"}, Case{" ", "Please enter port"}, Case{" 8080 ", nullptr}}) {
        form.port = QString::fromUtf8(c.port);
        EXPECT_EQ(form.portError(), c.error ? std::optional<QString>(QString::fromUtf8(c.error)) : std::nullopt)
            << c.port;
    }
    form.password = QStringLiteral(" pass ");
    form.username = QStringLiteral(" me ");
    // Server, port and username lose their outer blanks, while the password is kept exactly as
    // typed.
    const std::optional<LandingProxy> saved = form.submit(clock);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ip, QStringLiteral("proxy.example.com"));
    EXPECT_EQ(saved->port, 8080);
    EXPECT_EQ(saved->username, QStringLiteral("me"));
    EXPECT_EQ(saved->password, QStringLiteral(" pass ")) << "spaces can belong to a password";
    EXPECT_EQ(saved->id, QString::number(clock.now().toMSecsSinceEpoch()));

    LandingProxyForm editing(*saved);
    EXPECT_TRUE(editing.isEditing());
    EXPECT_EQ(editing.submit(clock)->id, saved->id);
}

TEST_F(LandingProxyTest, TheCardInUseKeepsItsContentWhereTheOtherCardsHaveTheirs)
{
    // Its border is thicker: the text and button inside must not move by the difference.
    LandingProxyStore start;
    start.items << proxy("1") << proxy("2", "5.6.7.8") << proxy("3", "9.9.9.9");
    start.activeId = QStringLiteral("2");
    stored = start.toText(cipher());
    LandingProxyView view(PageEnv{}, hooks());
    // The positions compared below come from the layout, so the page needs a real size and has to
    // be shown.
    view.resize(420, 720);
    view.show();
    // The view loads its list through the event loop, so the cards appear some time after
    // construction. The extra processEvents lets pending layout work finish before anything is
    // measured.
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return view.cards().size() == 3; }));
    QCoreApplication::processEvents();
    // Gives the part's top left corner in the card's own coordinates, so cards at different
    // heights on the page can be compared.
    const auto inCard = [](const LandingProxyCard* card, const QWidget* part) { return part->mapTo(card, QPoint()); };
    // The first card, which is not in use, is the reference. The second is the one in use, and the
    // third shows that ordinary cards agree among themselves.
    for (const LandingProxyCard* card : view.cards()) {
        SCOPED_TRACE(card->objectName().toStdString());
        EXPECT_EQ(inCard(card, card->subtitle()), inCard(view.cards()[0], view.cards()[0]->subtitle()));
        EXPECT_EQ(inCard(card, card->toggleButton()).x(), inCard(view.cards()[0], view.cards()[0]->toggleButton()).x());
        EXPECT_EQ(card->toggleButton()->width(), view.cards()[0]->toggleButton()->width());
    }
}

TEST_F(LandingProxyTest, ThePageShowsLoadingThenTheCardsWithTheProxyInUse)
{
    LandingProxyStore start;
    LandingProxy a = proxy("1");
    a.username = QStringLiteral("u");
    start.items << a << proxy("2", "5.6.7.8");
    start.activeId = QStringLiteral("2");
    stored = start.toText(cipher());
    LandingProxyView view(PageEnv{}, hooks());
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return !view.controller()->isLoading(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(view.cards().size(), 2);
    // The badge exists only on the card in use; other cards return a null pointer instead of a
    // hidden widget.
    EXPECT_EQ(view.cards()[0]->inUseBadge(), nullptr);
    EXPECT_NE(view.cards()[1]->inUseBadge(), nullptr);
    EXPECT_EQ(view.cards()[1]->toggleButton()->text(), l10n::currentAppLocalizations().landingProxyDisable());
    EXPECT_EQ(view.cards()[0]->toggleButton()->text(), l10n::currentAppLocalizations().landingProxyEnable());
    EXPECT_EQ(view.cards()[0]->subtitle()->text(), QStringLiteral("SOCKS5 · 1.2.3.4:1080 · Requires auth"));

    LandingProxyEditPage page(std::nullopt, Clock::system());
    page.portField()->setText(QStringLiteral("0"));
    // One save marks both the empty server and port 0, so checking does not stop at the first
    // error.
    EXPECT_EQ(page.save(), std::nullopt);
    EXPECT_TRUE(page.portField()->hasError());
    EXPECT_TRUE(page.ipField()->hasError());

    // The protocol is an outlined drop-down labelled like the other fields; an edited proxy opens on its own.
    ui::DropdownField* protocol = page.protocolBox();
    EXPECT_EQ(protocol->label(), QStringLiteral("Protocol"));
    EXPECT_EQ(protocol->currentText(), QStringLiteral("SOCKS5"));
    page.portField()->setText(QStringLiteral("1080"));
    page.ipField()->setText(QStringLiteral("5.6.7.8"));
    // The entry is found by its stored value "http", while the user sees "HTTP". The saved proxy
    // must carry the stored value.
    protocol->setCurrentIndex(protocol->findData(QStringLiteral("http")));
    const std::optional<LandingProxy> saved = page.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->protocol, QStringLiteral("http"));
    LandingProxyEditPage editing(*saved, Clock::system());
    EXPECT_EQ(editing.protocolBox()->currentText(), QStringLiteral("HTTP"));
}

} // namespace
} // namespace korvel::settings
