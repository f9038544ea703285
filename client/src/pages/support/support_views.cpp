/*
 * Builds the small widgets and colours that the support pages share. Fonts and colours are taken
 * from the theme when a widget is made and are not updated by this code afterwards. rowColumn and
 * clearRows belong together: the first ends its layout with a stretch, and the second leaves that
 * stretch in place, so a list can be emptied and refilled. Widgets made without a parent belong to
 * the caller until a layout, scroll area or parent takes them.
 */
#include "pages/support/support_views.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "ui/button.h"
#include "ui/progress.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::support {

QColor ticketLevelTint(const ui::Theme& theme, qint64 level)
{
    if (level == 2) {
        return theme.color(ui::ColorRole::errorContainer);
    }
    if (level == 1) {
        // At half strength: in some schemes the secondary container is more colourful than the error container.
        QColor tint = theme.color(ui::ColorRole::secondaryContainer);
        tint.setAlphaF(0.5);
        return tint;
    }
    return theme.color(ui::ColorRole::surfaceContainerHighest);
}

QString cssColor(const QColor& color)
{
    // Alpha is written from 0 to 255 like the other channels, as Qt style sheets take it, not as
    // the 0 to 1 fraction of web CSS. A half-strength tint therefore ends in about 128.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QWidget* smallSpinner(int size, QWidget* parent)
{
    auto* spinner = new ui::CircularProgress(parent);
    spinner->setFixedSize(size, size);
    return spinner;
}

QWidget* centredSpinner(QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->addStretch();
    // The spinner is made without a parent; adding it to the layout makes it a child of view.
    column->addWidget(smallSpinner(40), 0, Qt::AlignCenter);
    column->addStretch();
    return view;
}

QLabel* styledLabel(const QString& text, ui::TextRole role, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::Theme::of(parent ? parent : label).font(role));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Text containing markup is shown literally; by default a QLabel would guess the format and
    // might render it.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QScrollArea* wrapInScroll(QWidget* inner)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inner);
    return scroll;
}

RowColumn rowColumn(const QMargins& margins, int spacing)
{
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(margins);
    rows->setSpacing(spacing);
    // Takes up the spare height, so that a few rows stay at the top. New rows belong at index
    // count() - 1, which is 0 while the list is empty.
    rows->addStretch();
    return {wrapInScroll(list), list, rows};
}

void clearRows(QBoxLayout* rows)
{
    // Goes backwards so that a removal does not shift the items still to be visited. With A, B and
    // the stretch, index 2 is skipped, then B and A are taken, and the stretch remains.
    for (int i = rows->count() - 1; i >= 0; --i) {
        QWidget* widget = rows->itemAt(i)->widget();
        if (!widget) {
            continue;
        }
        // takeAt hands over the layout item, which is deleted here; the widget is a separate
        // object and is still alive for the lines below.
        delete rows->takeAt(i);
        widget->hide();
        // Out of the page at once, so that look-ups find only the new rows.
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

QWidget* centredText(const QString& text, QWidget* parent)
{
    auto* view = new QWidget(parent);
    const ui::Theme& theme = ui::Theme::of(parent ? parent : view);
    auto* column = new QVBoxLayout(view);
    QLabel* label = styledLabel(text, ui::TextRole::bodyLarge, theme.color(ui::ColorRole::onSurfaceVariant), view);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    return view;
}

QLabel* tintedChip(const QString& text, const QColor& background, const QColor& foreground, QWidget* parent)
{
    auto* chip = new QLabel(text, parent);
    chip->setTextFormat(Qt::PlainText);
    chip->setFont(ui::Theme::of(parent ? parent : chip).font(ui::TextRole::labelMedium));
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 4px 8px; }")
                            .arg(cssColor(background), cssColor(foreground)));
    // Maximum keeps the chip from being stretched beyond its text in a wide row.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

} // namespace korvel::support

#include "richtext/rich_html_view.h"

#include <QAbstractTextDocumentLayout>

namespace korvel::support {

// Works on the document the view holds at the time of the call. If the view is given another
// document later, this has to be called again, since the connection below is to the current
// document's layout.
void fitToContent(richtext::RichHtmlView* view)
{
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto fit = [view](const QSizeF& size) {
        // Rounded up so that the last line is not cut: a height of 100.2 with no margins gives 101
        // + 2 = 103.
        view->setFixedHeight(static_cast<int>(std::ceil(size.height())) + view->contentsMargins().top()
                             + view->contentsMargins().bottom() + 2);
    };
    // Follows later changes, such as the text wrapping anew at another width. With view as the
    // context object, the connection ends when the view does.
    QObject::connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, view, fit);
    // The signal reports only changes, so the size the document already has is applied by hand.
    fit(view->document()->size());
}

QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The device pixel ratio goes along because size is in logical pixels: at a ratio of 2, an
    // icon of 16 covers 32 screen pixels each way.
    label->setPixmap(assets::iconPixmap(name, color, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

} // namespace korvel::support
