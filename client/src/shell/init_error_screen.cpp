#include "shell/init_error_screen.h"

#include "assets/assets.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::shell {
namespace {

// Start-up failed: no catalogue, theme or state may be there, so the texts are fixed English.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(15);
    label->setFont(font);
    return label;
}

QLabel* box(const QString& text, const QString& style, bool mono, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setStyleSheet(style);
    if (mono) {
        QFont font(assets::monoFamily());
        font.setPixelSize(12);
        label->setFont(font);
    }
    return label;
}

} // namespace

QString InitErrorScreen::report(const QString& error, const QString& stackTrace)
{
    return QStringLiteral("=== ERROR ===\n") + error + QStringLiteral("\n\n=== STACK TRACE ===\n") + stackTrace;
}

InitErrorScreen::InitErrorScreen(const QString& error, const QString& stackTrace, QWidget* parent)
    : QWidget(parent), _error(error), _stackTrace(stackTrace)
{
    setObjectName(QStringLiteral("initErrorScreen"));
    setWindowTitle(QStringLiteral("Init Failed"));
    setMinimumSize(380, 400);
    resize(750, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QLabel(QStringLiteral("Init Failed"), this);
    bar->setStyleSheet(QStringLiteral("background:#B3261E;color:white;padding:16px;font-size:20px;"));
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(16, 16, 16, 16);
    auto* headline = new QLabel(
        QStringLiteral("The application encountered a critical error during startup and cannot continue."), body);
    headline->setWordWrap(true);
    QFont headlineFont = headline->font();
    headlineFont.setBold(true);
    headlineFont.setPixelSize(16);
    headline->setFont(headlineFont);
    inner->addWidget(headline);
    inner->addWidget(caption(QStringLiteral("Error Details:"), body));
    auto* errorBox = box(error,
                         QStringLiteral("background:rgba(249,222,220,128);border:1px solid rgba(179,38,30,128);"
                                        "border-radius:8px;padding:8px;color:#410E0B;font-weight:600;"),
                         false, body);
    errorBox->setObjectName(QStringLiteral("errorText"));
    inner->addWidget(errorBox);
    inner->addWidget(caption(QStringLiteral("Stack Trace:"), body));
    inner->addWidget(box(stackTrace,
                         QStringLiteral("background:#EEEEEE;border:1px solid rgba(158,158,158,128);"
                                        "border-radius:8px;padding:8px;"),
                         true, body));
    inner->addSpacing(80);
    inner->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* copy = new QPushButton(QStringLiteral("Copy Details"), this);
    copy->setObjectName(QStringLiteral("copyDetails"));
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(report(_error, _stackTrace)); });
    column->addWidget(copy, 0, Qt::AlignRight);
}

} // namespace korvel::shell
