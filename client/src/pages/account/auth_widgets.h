#pragma once

// The look the sign-in, registration and password reset screens share: the page background, the static info
// panel of the desktop layout, the mobile form card under a header tinted with the theme, the error banner, the
// password field with its visibility switch, the full-width action button and the back button.

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace korvel::ui {
class AnimationController;
}

namespace korvel::account {

// Desktop: the background picture over the whole page. Mobile: the page colour with the top 38 % in the header
// colour of the theme's seed.
class AuthPageBackground : public QWidget {
    Q_OBJECT

public:
    explicit AuthPageBackground(QWidget* parent = nullptr);
    void setMobile(bool mobile);
    bool isMobile() const { return _mobile; }
    // The header colour of the current theme.
    static QColor headerColor(const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _mobile = false;
    // The picture decoded at the page's size in device pixels; none kept at full size, nor after the page goes.
    QPixmap _picture;
};

// The darkened left pane of the desktop layout: a translucent circle with an icon and a title, an optional
// one-line footer at the bottom.
class AuthInfoPanel : public QWidget {
    Q_OBJECT

public:
    AuthInfoPanel(QString icon, QString title, QString footer = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _icon;
    QString _title;
    QString _footer;
};

// The message of an account screen's failure with its icon; with a detail text, a button opens it in a dialog.
class AuthFormErrorBanner : public QFrame {
    Q_OBJECT

public:
    explicit AuthFormErrorBanner(QWidget* parent = nullptr);
    void setMessage(const QString& message, const QString& icon = QStringLiteral("error_outline"),
                    const QString& detail = {});
    QString message() const;
    QString detail() const { return _detail; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showDetail();
    QLabel* _icon;
    QLabel* _text;
    QToolButton* _detailButton;
    QString _iconName;
    QString _detail;
};

// The page kit's text field: the label always above the start of a filled box with rounded outlines (the
// process-wide AuthFormFieldStyle), the hint inside, the error text under it, and an optional trailing control
// (the eye button, the suffix selector) inside the box's end.
class AuthFieldBox : public QWidget {
    Q_OBJECT

public:
    explicit AuthFieldBox(const QString& label, QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return _edit; }
    QString text() const;
    void setText(const QString& text);
    QString label() const { return _label; }
    void setLabel(const QString& label);
    QString errorText() const { return _error; }
    void setErrorText(const QString& text);
    // Placed inside the box at its end; the text stops before it. Null removes it.
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return _trailing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();
    void layoutChildren();
    QRect boxRect() const;
    // A hint too long for the box is left out (the label above names the field) rather than shown cut, and is
    // the box's tooltip then; it comes back when the box is wide enough again.
    void fitHint();

    QLineEdit* _edit; // child
    QPointer<QWidget> _trailing;
    QString _label;
    QString _error;
    QString _hint; // the hint last given to the line edit
    bool _hintLeftOut = false;
};

// A text field with the page kit's label and hint; password fields get the eye button that shows the text.
class AuthTextField : public QWidget {
    Q_OBJECT

public:
    AuthTextField(const QString& label, const QString& hint, bool password = false, QWidget* parent = nullptr);
    AuthFieldBox* field() const { return _field; }
    QString text() const;
    void setText(const QString& text);
    void setErrorText(const QString& text);
    QString errorText() const;
    bool obscured() const { return _obscured; }
    void setObscured(bool obscured);
    // The show/hide toggle of a password field; null on the others.
    QToolButton* eyeButton() const { return _toggle; }

signals:
    void textChanged(const QString& text);
    void submitted();

protected:
    void changeEvent(QEvent* event) override;

private:
    AuthFieldBox* _field;
    bool _password;
    bool _obscured = true;
    QToolButton* _toggle = nullptr;
};

// The full-width 52 px action button: its text and icon, or while busy a turning ring beside its label (or the
// busy text), in its enabled colours.
class AuthActionButton : public QPushButton {
    Q_OBJECT

public:
    AuthActionButton(const QString& text, const QString& icon, QWidget* parent = nullptr);
    void setBusy(bool busy, const QString& busyText = {});
    bool isBusy() const { return _busy; }
    void setContent(const QString& text, const QString& icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    QString _iconName;
    QString _busyText;
    bool _busy = false;
    ui::AnimationController* _cycle = nullptr; // child, while busy
};

// The two layouts of an account screen: desktop a 4 : 6 row of the info panel and a centred column at most 420
// wide; mobile a brand header and a card under the tinted header. The form goes into content().
class AuthPageFrame : public QWidget {
    Q_OBJECT

public:
    struct Texts {
        QString icon;       // the info panel's and the mobile header's icon
        QString panelTitle; // under the desktop circle
        QString title;
        QString subtitle;
        QString footer;          // the desktop rights line and the mobile footer, may be empty
        bool brandTitle = false; // "KOR" in the mobile header
        QString headerSubtitle;  // under the mobile brand header
        bool mobileIcon = true;  // the icon's circle in the mobile header too
    };
    AuthPageFrame(Texts texts, QWidget* parent = nullptr);

    // The column the screen puts its banner and form into.
    QVBoxLayout* content() const { return _content; }
    // Re-lays the page for the layout class; the content moves between the two layouts.
    void setMobile(bool mobile);
    bool isMobile() const;
    // Children that float above the layout (toolbar, back button, status corner), kept on top and placed by the
    // screen on resize.
    void addOverlay(QWidget* overlay, std::function<void(QWidget* overlay, const QSize& page)> place);
    // Room kept free above the column for an overlay that takes a second row under the toolbar.
    void setTopInset(int inset);
    // The mobile brand header and its circle; null until laid out for a phone.
    QWidget* brandHeader() const { return _header; }
    QWidget* headerIcon() const { return _headerIcon; }
    // The column's title, made anew with every layout.
    QLabel* titleLabel() const { return _title; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void applyTopMargin();
    // The mobile header's circle gives way when the column would not fit the window's height with it.
    void fitMobileHeader();
    Texts _texts;
    AuthPageBackground* _background;
    QWidget* _holder; // holds the content column
    QVBoxLayout* _content;
    QWidget* _layoutRoot = nullptr;
    QWidget* _column = nullptr; // the scrolled column, child of _layoutRoot
    QVBoxLayout* _columnLayout = nullptr;
    QWidget* _header = nullptr;     // the mobile brand header with the gap after it
    QWidget* _headerIcon = nullptr; // its circle, with the gap after that
    QLabel* _title = nullptr;       // child of the column
    int _topInset = 0;
    bool _fitPending = false;
    std::optional<bool> _mobile;
    QList<QPair<QPointer<QWidget>, std::function<void(QWidget*, const QSize&)>>> _overlays;
};

// The frame of a toolbar button as a style sheet rule: the cached toolbar decoration on the desktop or on a dark
// header, else the surface colour at 92 %.
QString authToolbarFrame(const QWidget* widget, bool desktop);

// A text button in the primary colour with an optional icon before it, that reads as a link (Register, Forgot,
// Back to login).
QAbstractButton* makeAuthLinkButton(const QString& icon, const QString& text, QWidget* parent);

// The back arrow 16 from the top and left: pops the route.
QWidget* makeAuthBackButton(bool desktop, QWidget* parent);

// The brand's short title.
inline QString brandShortTitle() { return QStringLiteral("KOR"); }

} // namespace korvel::account
