/*
 * Holds the state of the gift-card entry and redeems the typed code. A change of state is told
 * through changed(), after which the getters give the new values. redeem() checks the trimmed
 * code, makes one panel call, reports the outcome through the snack callback and then unlocks the
 * entry.
 */
#include "pages/commerce/gift_card_controller.h"

#include "l10n/app_localizations.h"
#include "panel/api_service.h"
#include "util/common_print.h"

#include <QPointer>

namespace korvel::commerce {

GiftCardController::GiftCardController(Services services, QObject* parent)
    : QObject(parent), _services(std::move(services))
{
}

void GiftCardController::setExpanded(bool expanded)
{
    if (_isExpanded != expanded) {
        _isExpanded = expanded;
        emit changed();
    }
}

void GiftCardController::setCode(const QString& code)
{
    if (_code != code) {
        _code = code;
        emit changed();
    }
}

QCoro::Task<> GiftCardController::redeem()
{
    if (_isRedeeming) {
        co_return;
    }
    const QString code = _code.trimmed();
    if (code.isEmpty()) {
        _services.snack(l10n::currentAppLocalizations().pleaseInputGiftCardCode(), SnackTone::error);
        co_return;
    }
    // Set before the await, so a second call during the panel's answer returns at the first check.
    _isRedeeming = true;
    emit changed();
    const std::optional<qint64> exchange = _services.exchange ? _services.exchange() : std::nullopt;
    const QPointer self(this);
    std::exception_ptr failure;
    bool redeemed = false;
    try {
        // 2 takes the Xboard call; another value, or no configuration (counted as 0), takes the
        // plain one.
        if (exchange.value_or(0) == 2) {
            redeemed = co_await _services.api->redeemXboardGiftCard(code);
        } else {
            redeemed = co_await _services.api->redeemGiftCard(code);
        }
    } catch (...) {
        // Kept for later, so that the check of self comes before any member is touched.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure || !redeemed) {
        QString text;
        try {
            // Rethrown only to read its message. Another kind of exception, an empty message or a
            // plain false all end in the general text below.
            if (failure) {
                std::rethrow_exception(failure);
            }
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            CommonPrint::logCaught(QStringLiteral("redeeming a gift card"));
        }
        if (text.isEmpty()) {
            text = l10n::currentAppLocalizations().redeemGiftCardFailed();
        }
        _services.snack(text, SnackTone::error);
    } else {
        _services.snack(l10n::currentAppLocalizations().redeemGiftCardSuccess(), SnackTone::success);
        // Only a success empties the code; after a failure it stays in place for another try.
        _code.clear();
        if (_services.onRedeemed) {
            _services.onRedeemed();
        }
    }
    _isRedeeming = false;
    emit changed();
}

} // namespace korvel::commerce
