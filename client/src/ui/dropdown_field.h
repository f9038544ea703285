#pragma once

// The Material 3 outlined drop-down field: the outlined text field's box with its label on the outline (an entry
// is always chosen), the chosen entry's text and an arrow. A click, Space, Enter, F4 or Alt+Down opens the list of
// entries under the box; Up and Down choose the previous or next entry without opening it.

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace korvel::ui {

class DropdownField : public QWidget {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 48;
    static constexpr int kMenuPadding = 8;

    explicit DropdownField(const QString& label = {}, QWidget* parent = nullptr);

    // The first entry added becomes the chosen one.
    void addItem(const QString& text, const QVariant& data = {});
    int count() const { return static_cast<int>(_items.size()); }
    QString itemText(int index) const;
    QVariant itemData(int index) const;
    // The first entry whose data equals data, or -1.
    int findData(const QVariant& data) const;

    int currentIndex() const { return _current; }
    // An index outside the entries is ignored.
    void setCurrentIndex(int index);
    QString currentText() const { return itemText(_current); }
    QVariant currentData() const { return itemData(_current); }

    QString label() const { return _label; }
    void setLabel(const QString& label);

    // The list of entries, while it is open.
    QWidget* popup() const { return _popup; }
    bool isPopupVisible() const { return _popup && _popup->isVisible(); }
    void showPopup();
    void hidePopup();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Item {
        QString text;
        QVariant data;
    };

    QList<Item> _items;
    int _current = -1;
    QString _label;
    QPointer<QWidget> _popup;
};

} // namespace korvel::ui
