/*
 * Keeps the current banner and the timing of the slide, and tells listeners through signals when
 * to read them again. Automatic turns, swipes and keys go through the same slide, whose progress
 * is computed from the clock on demand rather than stepped.
 */
#include "widgets/carousel_controller.h"

#include "l10n/app_localizations.h"
#include "navigation/motion.h"
#include "richtext/link_gate.h"

#include <QDesktopServices>

#include <algorithm>
#include <cmath>

namespace korvel::widgets {

CarouselController::CarouselController(Clock& clock, Opener opener, QObject* parent)
    : QObject(parent), _clock(clock), _opener(std::move(opener))
{
    if (!_opener) {
        _opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
}

CarouselController::~CarouselController() = default;

int CarouselController::heightFor(double windowWidth)
{
    // A comparison with NaN is false, so without the explicit test an unknown width would get the
    // short height.
    if (std::isnan(windowWidth) || windowWidth >= kTallFromWidth) {
        return kTallHeight;
    }
    return kShortHeight;
}

void CarouselController::setBanners(QList<Carousel> banners)
{
    // An equal list leaves a running slide and the advance period undisturbed.
    if (banners == _banners) {
        return;
    }
    _banners = std::move(banners);
    if (_index >= count()) {
        _index = 0;
        emit indexChanged(_index);
    }
    // The slide is dropped because the banner it leaves may not exist in the new list.
    _slideStartMs.reset();
    _slideEnd.reset();
    syncAdvance();
    emit slideChanged();
}

double CarouselController::slideProgress() const
{
    if (!_slideStartMs) {
        return 1.0;
    }
    const double t = std::clamp(static_cast<double>(_clock.nowMs() - *_slideStartMs) / kSlideMs, 0.0, 1.0);
    return navigation::curves::fastOutSlowIn.transform(t);
}

void CarouselController::next()
{
    if (looping()) {
        slideTo((_index + 1) % count(), 1);
    }
}

void CarouselController::previous()
{
    if (looping()) {
        // Adding the count keeps the remainder from going negative: from index 0 of 3 it gives 2.
        slideTo((_index + count() - 1) % count(), -1);
    }
}

void CarouselController::slideTo(int target, int direction)
{
    // The state is complete before the signals go out, as listeners read it straight away.
    _slideFrom = _index;
    _slideDirection = direction;
    _index = target;
    _slideStartMs = _clock.nowMs();
    _slideEnd = _clock.schedule(kSlideMs, [this] {
        _slideStartMs.reset();
        _slideEnd.reset();
        emit slideChanged();
    });
    emit indexChanged(_index);
    emit slideChanged();
}

void CarouselController::setHeld(bool held)
{
    if (_held == held) {
        return;
    }
    _held = held;
    syncAdvance();
}

void CarouselController::syncAdvance()
{
    const bool wanted = looping() && !_held;
    if (!wanted) {
        _advance.reset();
        return;
    }
    // Released or changed: the next turn is a full period away.
    _advance = _clock.every(kAdvanceMs, [this] {
        // A covered turn is dropped, not postponed: the next chance comes a full period later.
        if (!_covered) {
            next();
        }
    });
}

void CarouselController::tap(int index)
{
    if (index < 0 || index >= count()) {
        return;
    }
    const QString link = _banners.at(index).targetUrl.trimmed();
    // A banner without a link is not an error, so nothing is reported.
    if (link.isEmpty()) {
        return;
    }
    const QUrl url(link);
    if (!richtext::openExternalLink(url, richtext::LinkSchemes::web, _opener)) {
        emit linkFailed(l10n::currentAppLocalizations().unableToOpenLink());
    }
}

} // namespace korvel::widgets
