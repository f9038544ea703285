/*
 * Checks that the Qt WebEngine library is not loaded until a page needs it, and that the captcha,
 * payment and chat widgets then come from a separate module. The tests depend on their order
 * within one process: the first expects the library to be absent after folder cleanup, and the
 * second requires it to be absent at its start and present at its end. Pages are recognised by
 * class name, and chatEnv gives them an environment with inert callbacks.
 */
#include "l10n/app_localizations.h"
#include "pages/account/turnstile.h"
#include "pages/commerce/payment_web_view.h"
#include "pages/support/chat_pages.h"
#include "pages/support/customer_service_view.h"
#include "ui/web_module.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace korvel {
namespace {

// Linux lists the files mapped into a process here, so a loaded library shows up by its file name.
// If the list cannot be opened the answer is false.
bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// Searches the descendants at any depth and compares class names, so this test needs no WebEngine
// header. The widget passed in is not checked itself.
bool holdsWebView(const QWidget& widget)
{
    const QList<QWidget*> children = widget.findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(), [](QWidget* w) { return w->inherits("QWebEngineView"); });
}

// Builds an environment in which the secure store is empty and accepts writes, no file is ever
// picked, and links report success without opening anything. The caller supplies the home folder,
// here a temporary one.
support::ChatEnv chatEnv(const QString& home)
{
    support::ChatEnv env;
    // The coroutine lambdas capture nothing, so a suspended task does not depend on the lambda
    // object staying alive.
    env.readSecure = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    env.writeSecure = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
    env.pickFile = [](const QStringList&) { return QString(); };
    env.openUrl = [](const QUrl&) { return true; };
    env.homeDir = home;
    env.currentCrispValue = [] { return QString(); };
    env.fetchCrispValue = []() -> QCoro::Task<QString> { co_return QString(); };
    env.currencySymbol = [] { return QStringLiteral("$"); };
    env.localeName = [] { return QStringLiteral("en"); };
    return env;
}

TEST(WebModule, TheChatwootFolderIsClearedWithoutLoadingTheEngine)
{
    QTemporaryDir home;
    const QDir root(QDir(home.path()).filePath(QString::fromLatin1(support::kChatwootFolderName)));
    const std::pair<const char*, std::function<void(const QString&)>> calls[] = {
        {"start", support::sweepChatwootProfiles},
        {"sign-out", support::clearChatwootProfiles},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Recreated in each round, because the previous call emptied the folder. A nested
        // directory and a loose file are both needed to show that the cleanup handles either kind.
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("profile-1/storage"))));
        QFile stray(root.filePath(QStringLiteral("Cookies")));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.close();
        call(home.path());
        // Hidden and system entries are included, so a leftover dot file would also fail the
        // check.
        EXPECT_TRUE(root.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }
    // The module registers its factories when it is loaded, so a missing payment factory shows
    // that the module is absent too, not only the engine.
    EXPECT_FALSE(ui::registeredModuleFunction(commerce::kPaymentWebViewFactory));
    EXPECT_FALSE(webEngineMapped());
}

TEST(WebModule, EveryWebViewComesFromTheModuleBesideTheExecutable)
{
    // If the engine were already mapped, the final check would prove nothing about these pages.
    ASSERT_FALSE(webEngineMapped());
    // The module reads the executable's texts: an unset one is a fatal soft assert in the module too.
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    QTemporaryDir home;
    const support::ChatEnv env = chatEnv(home.path());
    // Builds the page for one kind of chat from otherwise identical data, with addresses on the
    // local machine so that no outside server is involved.
    const auto chat = [&](panel::CustomerServiceTarget::Kind kind) {
        panel::CustomerServiceTarget target;
        target.kind = kind;
        target.baseUrl = QStringLiteral("http://127.0.0.1:9");
        target.websiteToken = QStringLiteral("token");
        target.pageUrl = QStringLiteral("https://127.0.0.1:9/chat");
        return support::buildCustomerServicePage(target, env, std::nullopt, std::nullopt, true);
    };
    using Kind = panel::CustomerServiceTarget::Kind;
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        const char* className;
        // False only means that the page need not hold a web view straight after construction. The
        // loop then skips the check and does not demand its absence.
        bool webViewAtOnce;
    };
    const Case cases[] = {
        {"captcha",
         [] {
             return account::createTessivTurnstileInline(QStringLiteral("key"), {}, nullptr,
                                                         QStringLiteral("http://127.0.0.1:9/none.js"));
         },
         "korvel::webview::TessivTurnstileInline", true},
        {"payment",
         [] {
             return commerce::createPaymentWebViewPage({QUrl(QStringLiteral("about:blank")), QStringLiteral("T1")}, {},
                                                       nullptr);
         },
         "korvel::webview::PaymentWebViewPage", true},
        {"chatwoot", [&] { return chat(Kind::chatwoot); }, "korvel::webview::ChatwootCustomerServicePage", false},
        {"crisp", [&] { return chat(Kind::crisp); }, "korvel::webview::CustomerServicePage", false},
        {"salesmartly", [&] { return chat(Kind::salesmartly); }, "korvel::webview::SalesmartlyCustomerServicePage",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes ownership of the page, which is destroyed at the end of each round before the next
        // kind is built.
        const std::unique_ptr<QWidget> view(c.make());
        ASSERT_TRUE(view);
        // The qualified name from the meta object identifies the module's class without a need for
        // its type here.
        EXPECT_STREQ(view->metaObject()->className(), c.className);
        if (c.webViewAtOnce) {
            EXPECT_TRUE(holdsWebView(*view));
        }
        view->resize(400, 300);
        view->show();
    }
    EXPECT_TRUE(webEngineMapped());
}

} // namespace
} // namespace korvel
