#include "shell/init_error_screen.h"

#include "assets/assets.h"
#include "ui/button.h"
#include "ui/paint.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace korvel::shell {
namespace {

// The default light scheme's roles: the screen has no theme of its own.
const QColor kError(0xB3, 0x26, 0x1E);
// The default dark scheme's error role.
const QColor kErrorOnDark(0xF2, 0xB8, 0xB5);
const QColor kOnError(Qt::white);
constexpr int kMargin = 16;
constexpr int kMaxContent = 880;
constexpr int kSectionGap = 20;
constexpr int kCaptionGap = 8;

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

// The extended floating button in the error colours, drawn by hand as the screen has no style of its own: icon and
// label keep the shared buttons' gap, which a style sheet's button would not.
class FloatingButton : public QPushButton {
public:
    static constexpr int kHeight = 56;
    static constexpr int kRadius = 16;
    static constexpr int kIcon = 24;
    static constexpr int kLeading = 16;
    static constexpr int kTrailing = 20;

    FloatingButton(const QString& iconName, const QString& text, QWidget* parent)
        : QPushButton(assets::icon(iconName, kOnError), text, parent)
    {
        setIconSize(QSize(kIcon, kIcon));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        QFont label = font();
        label.setPixelSize(14);
        label.setWeight(QFont::DemiBold);
        setFont(label);
    }

    QSize sizeHint() const override
    {
        const int width =
            kLeading + kIcon + ui::buttonIconGap(kIcon) + fontMetrics().horizontalAdvance(text()) + kTrailing;
        return {width, kHeight};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool lit = underMouse() || isDown() || hasFocus();
        ui::fillRounded(&p, QRectF(rect()), kRadius, lit ? kError.lighter(112) : kError);
        const int iconTop = (height() - kIcon) / 2;
        p.drawPixmap(QRect(kLeading, iconTop, kIcon, kIcon),
                     ui::tintedIcon(icon(), QSize(kIcon, kIcon), kOnError, devicePixelRatioF()));
        const int textLeft = kLeading + kIcon + ui::buttonIconGap(kIcon);
        p.setPen(kOnError);
        p.setFont(font());
        p.drawText(QRect(textLeft, 0, width() - textLeft - kTrailing, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
    }
};

} // namespace

QString InitErrorScreen::report(const QString& error, const QString& stackTrace)
{
    return QStringLiteral("=== ERROR ===\n") + error + QStringLiteral("\n\n=== STACK TRACE ===\n") + stackTrace;
}

InitErrorScreen::InitErrorScreen(const QString& error, const QString& stackTrace, QWidget* parent, Clock& clock)
    : QWidget(parent), _error(error), _stackTrace(stackTrace), _clock(clock)
{
    setObjectName(QStringLiteral("initErrorScreen"));
    setWindowTitle(QStringLiteral("Init Failed"));
    setMinimumSize(380, 400);
    resize(750, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    _bar = new QLabel(QStringLiteral("Init Failed"), this);
    _bar->setStyleSheet(
        QStringLiteral("background:%1;color:%2;padding:16px 0;font-size:20px;").arg(kError.name(), kOnError.name()));
    column->addWidget(_bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* centred = new QHBoxLayout(body);
    centred->setContentsMargins(0, 0, 0, 0);
    // A readable column on a wide window, with the button at its corner rather than the far edge.
    auto* content = new QWidget(body);
    content->setMaximumWidth(kMaxContent);
    centred->addWidget(content);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto* headlineRow = new QHBoxLayout;
    headlineRow->setSpacing(12);
    // The toolkit's own palette decides light or dark; the icon and the boxes follow it so they keep their
    // contrast (the light error colour reads at 2.9:1 on a dark page; the dark scheme's error at 3:1 or more).
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    _warning = new QLabel(content);
    _warning->setObjectName(QStringLiteral("warningIcon"));
    _warning->setPixmap(
        assets::iconPixmap(QStringLiteral("warning"), dark ? kErrorOnDark : kError, 32, devicePixelRatioF()));
    headlineRow->addWidget(_warning, 0, Qt::AlignTop);
    auto* headline = new QLabel(
        QStringLiteral("The application encountered a critical error during startup and cannot continue."), content);
    headline->setWordWrap(true);
    QFont headlineFont = headline->font();
    headlineFont.setBold(true);
    headlineFont.setPixelSize(16);
    headline->setFont(headlineFont);
    headlineRow->addWidget(headline, 1);
    inner->addLayout(headlineRow);
    // Each caption 8 above its box, each section 20 below the one before: the captions group with their boxes.
    inner->setSpacing(0);
    inner->addSpacing(kSectionGap);
    inner->addWidget(caption(QStringLiteral("Error Details:"), content));
    inner->addSpacing(kCaptionGap);
    _errorText = box(error,
                     QStringLiteral("background:%1;border:1px solid rgba(179,38,30,128);"
                                    "border-radius:8px;padding:10px 12px;color:%2;font-weight:600;")
                         .arg(dark ? QStringLiteral("rgba(140,29,24,128)") : QStringLiteral("rgba(249,222,220,128)"),
                              dark ? QStringLiteral("#F9DEDC") : QStringLiteral("#410E0B")),
                     false, content);
    _errorText->setObjectName(QStringLiteral("errorText"));
    inner->addWidget(_errorText);
    inner->addSpacing(kSectionGap);
    inner->addWidget(caption(QStringLiteral("Stack Trace:"), content));
    inner->addSpacing(kCaptionGap);
    inner->addWidget(box(stackTrace,
                         QStringLiteral("background:%1;color:%2;border:1px solid rgba(158,158,158,128);"
                                        "border-radius:8px;padding:10px 12px;")
                             .arg(dark ? QStringLiteral("#212121") : QStringLiteral("#EEEEEE"),
                                  dark ? QStringLiteral("#E0E0E0") : QStringLiteral("#212121")),
                         true, content));
    // The floating button never covers the last lines.
    inner->addSpacing(80);
    inner->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // The extended floating button in the error colours, over the page's bottom right corner.
    _copy = new FloatingButton(QStringLiteral("content_copy"), QStringLiteral("Copy Details"), this);
    _copy->setObjectName(QStringLiteral("copyDetails"));
    connect(_copy, &QPushButton::clicked, this, &InitErrorScreen::copyToClipboard);

    // The fixed snack bar along the bottom edge; the button moves up while it shows.
    _snackBar = new QLabel(QStringLiteral("Error details copied to clipboard"), this);
    _snackBar->setObjectName(QStringLiteral("copiedSnackBar"));
    // The inverse surface of the default scheme: dark on a light page, light on a dark one, where the dark bar
    // barely stood out.
    const bool darkPage = palette().color(QPalette::Window).lightness() < 128;
    _snackBar->setStyleSheet(QStringLiteral("background:%1;color:%2;padding:14px 16px;font-size:14px;")
                                 .arg(darkPage ? QStringLiteral("#E6E1E5") : QStringLiteral("#313033"),
                                      darkPage ? QStringLiteral("#313033") : QStringLiteral("#F4EFF4")));
    _snackBar->hide();
    place();
}

InitErrorScreen::~InitErrorScreen() = default;

void InitErrorScreen::copyToClipboard()
{
    QApplication::clipboard()->setText(report(_error, _stackTrace));
    _snackBar->show();
    _snackBar->raise();
    place();
    const QPointer<InitErrorScreen> self(this);
    _snackTimer = _clock.schedule(kCopiedMs, [self] {
        if (self) {
            self->_snackBar->hide();
            self->place();
        }
    });
}

void InitErrorScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void InitErrorScreen::place()
{
    int bottom = height();
    if (_snackBar->isVisibleTo(this)) {
        const int snackHeight = _snackBar->sizeHint().height();
        _snackBar->setGeometry(0, height() - snackHeight, width(), snackHeight);
        bottom -= snackHeight;
    }
    const QSize size = _copy->sizeHint();
    const int columnRight = std::min(width(), (width() + kMaxContent) / 2);
    // The title starts where the text of the column under it starts.
    const int columnLeft = std::max(0, (width() - kMaxContent) / 2) + kMargin;
    _bar->setIndent(columnLeft);
    _copy->setGeometry(columnRight - kMargin - size.width(), bottom - kMargin - size.height(), size.width(),
                       size.height());
    _copy->raise();
}

} // namespace korvel::shell
