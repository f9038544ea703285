/*
 * Turns a failed panel call into text for the user. An exception is judged first by its C++ type
 * and then by its message; when neither marks an unreadable reply, the message goes on to the text
 * version of formatPanelError. That one strips and trims it, and falls back to a fixed text when
 * nothing remains.
 */
#include "pages/account/panel_error_text.h"

#include "base/errors.h"
#include "l10n/app_localizations.h"

#include <nlohmann/json.hpp>

#include <typeinfo>
#include <variant>

namespace korvel::account {
namespace {

bool isTypeOrFormatFailure(const std::exception_ptr& error)
{
    if (!error) {
        return false;
    }
    // Rethrowing is how the type behind an exception_ptr is reached; the null check comes first
    // because rethrowing a null pointer is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const TypeError&) {
        return true;
    } catch (const FormatError&) {
        return true;
    } catch (const nlohmann::json::type_error&) {
        return true;
    } catch (const nlohmann::json::parse_error&) {
        return true;
    } catch (const std::bad_cast&) {
        return true;
    } catch (const std::bad_variant_access&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString failureText(const std::exception_ptr& error)
{
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // A thrown value that is not a std::exception has no message, so formatPanelError ends at
        // loginFailedRetry for it.
        return {};
    }
}

} // namespace

bool isPanelTechnicalParseError(const QString& text)
{
    return text.contains(QLatin1String("is not a subtype of type")) || text.contains(QLatin1String("type cast"))
           || text.contains(QLatin1String("FormatException"));
}

bool isPanelTechnicalParseError(const std::exception_ptr& error)
{
    return isTypeOrFormatFailure(error) || isPanelTechnicalParseError(failureText(error));
}

QString formatPanelError(const QString& text)
{
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    if (isPanelTechnicalParseError(text)) {
        return texts.panelResponseFormatError();
    }
    QString message = withoutExceptionWord(text);
    message.remove(QStringLiteral("Instance of "));
    message = message.trimmed();
    if (message.isEmpty()) {
        return texts.loginFailedRetry();
    }
    // Removing words can join a marker that was split before: "type Instance of cast" passes the
    // first test and has become "type cast" by now, hence the second test.
    if (isPanelTechnicalParseError(message)) {
        return texts.panelResponseFormatError();
    }
    return message;
}

QString formatPanelError(const std::exception_ptr& error)
{
    if (isPanelTechnicalParseError(error)) {
        return l10n::currentAppLocalizations().panelResponseFormatError();
    }
    return formatPanelError(failureText(error));
}

} // namespace korvel::account
