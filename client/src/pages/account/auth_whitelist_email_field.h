#pragma once

// The e-mail field of a site that accepts only some address suffixes: the user types the part before the at sign
// and picks the suffix at the field's end from a menu of the allowed ones. Without suffixes it is a plain e-mail
// field.

#include "pages/account/auth_widgets.h"

#include <QStringList>

#include <optional>

class QMenu;

namespace korvel::account {

// The selected suffix (one line, cut at its start when too long) and a drop-down arrow; a click or Enter opens
// the menu, or closes it when open.
class EmailSuffixSelector : public QWidget {
    Q_OBJECT

public:
    explicit EmailSuffixSelector(QWidget* parent = nullptr);
    void setSuffixes(const QStringList& suffixes, const QString& selected, int slotWidth);
    QString selected() const { return _selected; }
    int slotWidth() const { return _slotWidth; }
    void toggleMenu();
    // The menu while it is open, else null.
    QMenu* openMenu() const;

    QSize sizeHint() const override;

signals:
    void suffixChosen(const QString& suffix);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList _suffixes;
    QString _selected;
    int _slotWidth = 96;
    QMenu* _menu = nullptr; // child, made when first opened
};

class AuthWhitelistEmailField : public AuthTextField {
    Q_OBJECT

public:
    static constexpr int kEmptySlotWidth = 96;
    static constexpr int kSlotPadding = 34;
    static constexpr int kSuffixTextSize = 15;

    AuthWhitelistEmailField(const QString& label, const QString& hint, QWidget* parent = nullptr);

    // The selected suffix becomes initial when it is one of suffixes, else the first; the slot is measured here
    // only. Blank entries are dropped; an empty list makes a plain e-mail field.
    void setSuffixes(const QStringList& suffixes, const std::optional<QString>& initial = std::nullopt);
    QStringList suffixes() const { return _suffixes; }
    QString selectedSuffix() const { return _selector->selected(); }
    void selectSuffix(const QString& suffix);
    int slotWidth() const { return _selector->slotWidth(); }
    EmailSuffixSelector* selector() const { return _selector; }
    // The trimmed typed part followed by the selected suffix; empty while nothing is typed.
    QString resolvedEmail() const;

    // The widest suffix at 15 px plus 34, or 96 for none.
    static int measureSlotWidth(const QStringList& suffixes, const QFont& font);

signals:
    void suffixChanged(const QString& suffix);

private:
    QStringList _suffixes;
    EmailSuffixSelector* _selector;
};

} // namespace korvel::account
