#pragma once

// The intranet IP tile (the machine's local IPv4 address) and the network detection tile (the public address and
// its country flag as seen from the internet). Both are one grid row high and hold no state of their own.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace korvel::state {
class Container;
}

namespace korvel::widgets {
class FadeThroughBox;
class TooltipText;
} // namespace korvel::widgets

namespace korvel::dashboard {

// The flag of a two-letter country code (in any case) as two regional indicators; any other code unchanged.
QString countryCodeToEmoji(const QString& code);

// What the intranet tile shows: a spinner while the address is being read, "No network" for none, else it.
enum class IntranetShown { spinner, noNetwork, address };
IntranetShown intranetShown(const std::optional<QString>& localIp);

class IntranetIpTile : public QWidget {
    Q_OBJECT
public:
    explicit IntranetIpTile(state::Container& container, QWidget* parent = nullptr);
    IntranetShown shown() const { return _shown; }
    QString text() const;

private:
    void refresh(const std::optional<QString>& localIp);

    widgets::FadeThroughBox* _value;
    IntranetShown _shown = IntranetShown::spinner;
    QString _text;
};

// What the detection tile's value row shows.
enum class DetectionShown { address, loading, timeout };

class NetworkDetectionTile : public QWidget {
    Q_OBJECT
public:
    // startCheck asks for a public-address check; it runs every time the tile is shown, so the tile never waits
    // on a check nobody started. showTip shows the note on third-party lookups.
    NetworkDetectionTile(state::Container& container, std::function<void()> startCheck, std::function<void()> showTip,
                         QWidget* parent = nullptr);
    DetectionShown shown() const { return _shown; }
    // The flag text, empty while the network-check icon stands in for it.
    QString flag() const { return _flag; }
    QString value() const { return _valueText; }
    widgets::TooltipText* titleLabel() const { return _title; }
    // The button that shows the note on third-party lookups.
    QAbstractButton* tipButton() const { return _tip; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    state::Container& _container;
    std::function<void()> _startCheck;
    QLabel* _flagLabel;
    widgets::TooltipText* _title = nullptr;
    QAbstractButton* _tip = nullptr;
    widgets::FadeThroughBox* _value;
    DetectionShown _shown = DetectionShown::loading;
    QString _flag;
    QString _valueText;
};

} // namespace korvel::dashboard
