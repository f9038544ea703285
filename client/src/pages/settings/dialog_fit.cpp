#include "pages/settings/dialog_fit.h"

#include "widgets/dialog.h"

#include <QLayout>
#include <QScrollArea>

#include <algorithm>

namespace korvel::settings {

void fitDialogToContent(widgets::CommonDialog& dialog)
{
    QWidget* content = dialog.content();
    // A field's new height reaches the layouts above it only with the next layout pass, which is too late to size
    // the box now: every nested layout's cached height is dropped first.
    for (QWidget* child : content->findChildren<QWidget*>()) {
        if (child->layout()) {
            child->layout()->invalidate();
            child->updateGeometry();
        }
    }
    if (content->layout()) {
        content->layout()->activate();
    }
    // The dialog fixed the content's width: the wrapped height is the one at that width, not at a hinted one.
    const int width = content->width();
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    dialog.scrollArea()->setFixedHeight(
        std::min(widgets::CommonDialog::contentBox(dialog.viewSize()).height(), std::max(0, wanted)));
    dialog.adjustSize();
}

} // namespace korvel::settings
