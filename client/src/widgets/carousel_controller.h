#pragma once

// The state of the banner carousel: the banners, the current one, and the slide between two of them. With more
// than one banner it loops and advances every 4 s with an 800 ms slide; the advance stops while the carousel is
// held and skips its turn while something covers it. Taps open the banner's link (http/https only) or report that
// it cannot be opened.

#include "async/clock.h"
#include "models/remote_config.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace korvel::widgets {

class CarouselController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kAdvanceMs = 4'000;
    static constexpr qint64 kSlideMs = 800;
    static constexpr int kTallHeight = 145;
    static constexpr int kShortHeight = 100;
    static constexpr double kTallFromWidth = 400;

    using Opener = std::function<bool(const QUrl&)>;

    // opener is the desktop's when empty; clock is not owned.
    explicit CarouselController(Clock& clock = Clock::system(), Opener opener = {}, QObject* parent = nullptr);
    ~CarouselController() override;

    // 145 for a window at least 400 wide (or of no known width), else 100.
    static int heightFor(double windowWidth);

    void setBanners(QList<Carousel> banners);
    const QList<Carousel>& banners() const { return _banners; }
    int count() const { return static_cast<int>(_banners.size()); }
    bool looping() const { return _banners.size() > 1; }
    int index() const { return _index; }
    bool autoAdvancing() const { return _advance != nullptr; }

    // A slide in progress: from the banner it leaves to the current one, the direction (+1 forward, -1 back) and
    // how far it is, eased, 0 up to 1.
    bool sliding() const { return _slideStartMs.has_value(); }
    int slideFrom() const { return _slideFrom; }
    int slideDirection() const { return _slideDirection; }
    double slideProgress() const;

    // A swipe or the keys: the next or the previous banner, round the loop.
    void next();
    void previous();
    // Held by the pointer: the advance waits until it is released.
    void setHeld(bool held);
    // Covered by another page or a dialog: turns are skipped.
    void setCovered(bool covered) { _covered = covered; }

    // A tap on the banner at index.
    void tap(int index);

signals:
    void indexChanged(int index);
    // A slide started or ended.
    void slideChanged();
    // The link could not be opened (the text to show).
    void linkFailed(const QString& text);

private:
    void slideTo(int target, int direction);
    void syncAdvance();

    Clock& _clock;
    Opener _opener;
    QList<Carousel> _banners;
    int _index = 0;
    bool _held = false;
    bool _covered = false;
    std::optional<qint64> _slideStartMs;
    int _slideFrom = 0;
    int _slideDirection = 1;
    std::unique_ptr<TimerHandle> _advance;
    std::unique_ptr<TimerHandle> _slideEnd;
};

} // namespace korvel::widgets
