/*
 * Shows the given name centred in the theme's medium title font and puts it in the object name
 * too: "login" is found as "placeholder:login".
 */
#include "shell/placeholder_page.h"

#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvel::shell {

PlaceholderPage::PlaceholderPage(const QString& name, QWidget* parent) : QWidget(parent), _name(name)
{
    setObjectName(QStringLiteral("placeholder:") + name);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(name, this);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ui::Theme::of(this).font(ui::TextRole::titleMedium));
    layout->addWidget(label);
}

} // namespace korvel::shell
