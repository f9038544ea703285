#pragma once

// The node sheet: a header with update-nodes, latency-test and close buttons, the proxies tab view (built one frame
// after the sheet so the sheet opens at once) and the message bar under it. The tab view is built by the library
// that owns it and handed in as a factory.

#include <QAbstractButton>
#include <QFont>
#include <QFontMetrics>
#include <QStaticText>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace korvel::dashboard {

class NodeSheetController;
class SafeMessageNotifier;

// Compact under 400 logical pixels of window width.
bool isCompactSheet(int windowWidth);

// How a header button's label is set: at most two lines broken between words, the button as wide as the
// wider line needs but never narrower than its base width (54 compact, 58 otherwise) nor wider than the cap; a
// line still too wide for the cap ends in an ellipsis.
struct HeaderLabelLayout {
    int width = 0;
    QStringList lines;
};
HeaderLabelLayout layoutHeaderLabel(const QString& text, const QFontMetrics& metrics, int baseWidth, int maxWidth);

// One header button: the icon in a tinted circle above the label.
class HeaderAction : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 58;
    static constexpr int kCompactWidth = 54;
    // A long word widens the button up to this rather than being cut.
    static constexpr int kMaxWidth = 96;

    HeaderAction(const QString& icon, const QString& label, bool neutral, QWidget* parent = nullptr);
    void setCompact(bool compact);
    QSize sizeHint() const override;
    // The label as drawn at the current size.
    HeaderLabelLayout labelLayout() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The label laid out and shaped for the text, face and size it was made for: a sheet's frames repaint the
    // buttons far more often than any of these change.
    struct Label {
        QString text;
        QFont font;
        bool compact = false;
        HeaderLabelLayout layout;
        QList<QStaticText> lines;
    };

    QFont labelFont() const;
    const Label& label() const;

    QString _icon;
    bool _neutral;
    bool _compact = false;
    mutable std::optional<Label> _label;
};

// The one-line bar under the tab view; takes no space without a message.
class SheetMessageBar : public QWidget {
    Q_OBJECT
public:
    explicit SheetMessageBar(SafeMessageNotifier& messages, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    SafeMessageNotifier& _messages;
    QWidget* _spinner; // child, shown for the progress kind
};

class NodeSheet : public QWidget {
    Q_OBJECT
public:
    // tabView builds the proxies tab view (null: an empty area); opened runs once the view has been laid out.
    NodeSheet(NodeSheetController* controller, std::function<QWidget*(QWidget* parent)> tabView,
              std::function<void(QWidget* view)> opened, QWidget* parent = nullptr);

    HeaderAction* updateButton() const { return _update; }
    HeaderAction* latencyButton() const { return _latency; }
    HeaderAction* closeButton() const { return _close; }
    // The tab view once built.
    QWidget* tabView() const { return _view; }
    bool isCompact() const { return _compact; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void syncButtons();
    void buildTab();

    NodeSheetController* _controller;
    std::function<QWidget*(QWidget*)> _tabFactory;
    std::function<void(QWidget*)> _opened;
    QLabel* _title;
    HeaderAction* _update;
    HeaderAction* _latency;
    HeaderAction* _close;
    QWidget* _tabArea;
    QVBoxLayout* _tabLayout;
    QWidget* _loading = nullptr;
    QWidget* _view = nullptr;
    bool _compact = false;
};

} // namespace korvel::dashboard
