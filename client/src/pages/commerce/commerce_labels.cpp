#include "pages/commerce/commerce_labels.h"

#include "providers/panel_notifiers.h"
#include "state/container.h"

#include <QLabel>

namespace korvel::commerce {

QLabel* textLabel(const QString& text, QWidget* parent, ui::TextRole role, const QColor& color, bool bold, bool wrap)
{
    auto* label = new QLabel(text, parent);
    QFont font = ui::Theme::of(parent).font(role);
    font.setBold(bold);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setWordWrap(wrap);
    return label;
}

QCoro::Task<> expireSession(state::Container* container)
{
    const providers::PanelCalls calls = container->read(providers::panelCallsProvider);
    if (calls.navigateToLoginAfterSessionExpired) {
        co_await calls.navigateToLoginAfterSessionExpired();
    }
}

} // namespace korvel::commerce
