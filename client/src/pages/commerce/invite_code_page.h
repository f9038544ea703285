#pragma once

// Invite management: the account card with transfer and withdraw, the invite statistics, and a card with two tabs
// (the invite codes with create, copy and QR code; the commission records). Binds InviteCodeController; the
// withdraw, transfer and QR dialogs are shown over the page.

#include "pages/commerce/invite_code_controller.h"
#include "pages/screen/screen_context.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QAbstractButton;
class QBoxLayout;

namespace korvel::app {
class GlobalState;
}

namespace korvel::widgets {
class LoadStateView;
}

namespace korvel::commerce {

// The QR capture area of the invite dialog: 232 x 232 with rounded corners and a thin outline, the code's symbol
// 200 x 200 inside a 16 margin; black modules on white in both themes, as scanners read them. scale 3 gives the
// saved 696 x 696 picture. Null when no symbol can be made.
QImage inviteQrImage(const QString& link, const QColor& outline, int scale);

class InviteCodePage : public QWidget, private InviteCodeHost {
    Q_OBJECT

public:
    InviteCodePage(const screen::ScreenContext& context, QWidget* parent = nullptr);
    // For tests and the gallery: services given directly; without a global state no dialog is shown.
    InviteCodePage(InviteCodeController::Services services, app::GlobalState* globalState, QWidget* parent = nullptr);

    InviteCodeController& controller() { return *_controller; }
    // The card's tabs: the codes, then the commission records.
    QList<QAbstractButton*> tabButtons() const { return _tabButtons; }
    widgets::LoadStateView* body() const { return _body; }
    QPushButton* transferButton() const { return _transfer; }
    // The statistics' values; the amounts of the account card and the records, in reading order.
    QList<QLabel*> statValues() const { return _statValues; }
    QList<QLabel*> amountValues() const { return _values; }
    QList<QPushButton*> codeRows() const { return _codeRows; }
    // The codes tab's Create; null while the list offers none.
    QPushButton* createButton() const { return _create; }
    QList<QWidget*> recordRows() const { return _recordRows; }

    // Tests and the gallery replace what needs the window: snack bars and the file to save the QR picture in.
    std::function<void(const QString&, SnackTone)> snackBar;
    std::function<QCoro::Task<std::optional<QString>>(QString name, QByteArray bytes)> saveFile;

    // Opens the QR dialog of a code (the row's QR button).
    void showQrCodeDialog(const QString& code);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The tabs' icons, and the create button beside or under the list's title, by the page's width.
    void fitTabs();
    void showSnackBar(const QString& text, qint64 durationMs, SnackTone tone) override;
    QCoro::Task<> showWithdrawDialog(WithdrawForm& form) override;
    QCoro::Task<> showTransferDialog(TransferForm& form) override;
    QCoro::Task<> runQrDialog(QString code);
    void wireQrSave(QPushButton* save, QDialog* dialog, const QString& link, const QString& code,
                    const QColor& outline);
    QCoro::Task<> saveQrPicture(QPointer<QDialog> dialog, QString link, QString code, QColor outline);

    void build();
    void render();
    void renderContent();
    QWidget* accountCard(QWidget* parent);
    QWidget* statCard(QWidget* parent);
    QWidget* codesTab();
    QWidget* recordsTab();
    QWidget* codeRow(const InviteCode& code, QWidget* parent);
    QWidget* recordRow(const CommissionRecord& record, QWidget* parent);
    QWidget* card(QWidget* parent, const QString& name);

    InviteCodeController* _controller;        // child
    app::GlobalState* _globalState = nullptr; // not owned
    widgets::LoadStateView* _body = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _contentLayout = nullptr;
    QAbstractButton* _refreshButton = nullptr;
    QList<QAbstractButton*> _tabButtons;
    QList<QIcon> _tabIcons;          // each tab's, shown while the page is wide enough
    QPointer<QBoxLayout> _createRow; // the list's title and the create button
    QStackedWidget* _tabPages = nullptr;
    // What renderContent built last.
    QPushButton* _transfer = nullptr;
    QList<QLabel*> _statValues;
    QList<QLabel*> _values;
    QList<QPushButton*> _codeRows;
    QPushButton* _create = nullptr;
    QList<QWidget*> _recordRows;
};

} // namespace korvel::commerce
