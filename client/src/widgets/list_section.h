#pragma once

// Sections of settings rows: the section's title row (ListHeader), rows joined by dividers under a header
// (generateSection), rows as one rounded group of cards (generateSectionV2), and a scrolling list of rows
// (generateListView).

#include <QList>
#include <QMarginsF>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace korvel::widgets {

// A hairline across the width in the outline-variant colour, taking one pixel of height.
class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(int indent = 0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _indent;
};

class ListHeader : public QWidget {
    Q_OBJECT

public:
    // padding: the list header padding (16, 24, 8, 8, scaled down below text scale 1) when none. Takes ownership
    // of actions.
    ListHeader(const QString& title, const std::optional<QString>& subtitle = std::nullopt,
               const QList<QWidget*>& actions = {}, std::optional<QMarginsF> padding = std::nullopt,
               QWidget* parent = nullptr);

    QLabel* titleLabel() const { return _title; }
    QLabel* subtitleLabel() const { return _subtitle; }
    // The actions as laid out, with the gaps genActions puts between them and after the last.
    QList<QWidget*> trailing() const { return _trailing; }
    QMarginsF padding() const { return _padding; }

private:
    QLabel* _title;              // child
    QLabel* _subtitle = nullptr; // child
    QList<QWidget*> _trailing;   // children
    QMarginsF _padding;
};

// The header (when there are items and a title; its top padding ap(8) when isFirst) followed by the items with a
// Divider between each two. Nothing at all for no items. The caller places the widgets and owns them.
QList<QWidget*> generateSection(const QList<QWidget*>& items, const std::optional<QString>& title = std::nullopt,
                                bool isFirst = false);

// One column: a header (only when there are items), then the items, each on a filled card, 2 apart, in a group
// rounded by 18 at its outer corners. The group is there also when empty.
class ListSection : public QWidget {
    Q_OBJECT

public:
    ListSection(const QList<QWidget*>& items, const QString& title, QWidget* parent = nullptr);

    // Null when there are no items.
    ListHeader* header() const { return _header; }
    // The cards' group.
    QWidget* group() const { return _group; }

private:
    ListHeader* _header = nullptr; // child
    QWidget* _group;               // child
};

ListSection* generateSectionV2(const QList<QWidget*>& items, const QString& title, QWidget* parent = nullptr);

// The items in a vertical scrolling list with 16 below the last.
QScrollArea* generateListView(const QList<QWidget*>& items, QWidget* parent = nullptr);

} // namespace korvel::widgets
