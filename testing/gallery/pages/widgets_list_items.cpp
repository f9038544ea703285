// Settings rows in every form (plain, switch, radio, input, options, open) in sections; a rounded group of cards,
// the editors' grouped rows (one selected) and the rules view's rows (selected, in error).

#include "gallery.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "widgets/list_item.h"
#include "widgets/list_item_card.h"
#include "widgets/list_section.h"
#include "widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

using widgets::ListItem;
using widgets::ListItemProps;

// Builds one list row. An empty subtitle leaves props.subtitle unset, so callers pass QString()
// for a row with a title alone, and trailing stays null unless a widget is given. The delegate
// decides which form the row takes.
QWidget* row(const QString& title, const QString& subtitle, widgets::ListDelegate delegate, QWidget* trailing = nullptr)
{
    ListItemProps props;
    props.title = ListItem::titleText(title);
    if (!subtitle.isEmpty()) {
        props.subtitle = ListItem::subtitleText(subtitle);
    }
    props.delegate = std::move(delegate);
    props.trailing = trailing;
    // A handler that is set but does nothing: the row has something to call when tapped, and the
    // tap changes nothing on the page.
    props.onTap = [] {};
    return new ListItem(std::move(props));
}

QWidget* scrolled(QWidget* body)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body fill the viewport. Without it the body would keep its size hint, and the
    // stretch at the end of its column would have no spare height to take.
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the body here. The body's layout has to be installed
    // before this call, which is why both pages call scrolled() last.
    scroll->setWidget(body);
    return scroll;
}

QWidget* listItemsPage(PageContext& ctx)
{
    // English is loaded before any widget is built, so the page does not depend on the system's
    // language.
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    const ui::Theme& theme = ctx.theme();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* chevron = new QLabel;
    chevron->setPixmap(
        assets::iconPixmap(QStringLiteral("chevron_right"), theme.onSurfaceVariant(), 24, body->devicePixelRatioF()));
    // generateSection returns a flat list of widgets, not a container, so the loop below adds them
    // one at a time. Only the last row, the open form, gets a trailing widget, the chevron made
    // above.
    const QList<QWidget*> general =
        widgets::generateSection({row(QStringLiteral("Log level"), QStringLiteral("info"), widgets::Delegate{}),
                                  row(QStringLiteral("System proxy"), QString(), widgets::SwitchDelegate{true, {}}),
                                  row(QStringLiteral("Mixed port"), QStringLiteral("7890"), widgets::InputDelegate{}),
                                  row(QStringLiteral("TUN stack"), QStringLiteral("mixed"), widgets::OptionsDelegate{}),
                                  row(QStringLiteral("Bypass domains"), QString(), widgets::OpenDelegate{}, chevron)},
                                 QStringLiteral("General"), true);
    // The rows were made without a parent; adding them to the layout installed on body makes them
    // its children.
    for (QWidget* w : general) {
        column->addWidget(w);
    }
    // The two radio rows are fixed at on and off. Their callbacks are empty, so a tap does not
    // move the choice from Rule to Global.
    const QList<QWidget*> mode =
        widgets::generateSection({row(QStringLiteral("Rule"), QString(), widgets::RadioDelegate{true, [] {}}),
                                  row(QStringLiteral("Global"), QString(), widgets::RadioDelegate{false, [] {}})},
                                 QStringLiteral("Mode"));
    for (QWidget* w : mode) {
        column->addWidget(w);
    }
    // Takes up the spare height, so the rows stay together at the top instead of spreading over a
    // tall window.
    column->addStretch(1);
    // As a settings page's scaffold keeps its rows to a readable width in a wide window.
    body->setMaximumWidth(widgets::kReadableWidth);
    // A wrapper fills the viewport in place of body. Once the window is wider than body's maximum
    // width, the horizontal layout centres body in the space; set straight into the scroll area,
    // body would sit at the left.
    auto* centred = new QWidget;
    auto* middle = new QHBoxLayout(centred);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(body);
    return scrolled(centred);
}

QWidget* cardRowsPage(PageContext& ctx)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    auto* cards = new QWidget;
    auto* cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(16, 0, 16, 16);
    cardColumn->setSpacing(0);
    // Unlike generateSection on the other page, this variant returns a single widget that holds
    // the whole group, so one addWidget is enough.
    cardColumn->addWidget(widgets::generateSectionV2(
        {row(QStringLiteral("Override DNS"), QString(), widgets::SwitchDelegate{false, {}}),
         row(QStringLiteral("Fallback filter"), QStringLiteral("GeoIP: CN"), widgets::Delegate{})},
        QStringLiteral("Section of cards")));
    cardColumn->addWidget(new widgets::ListHeader(QStringLiteral("Editor rows")));
    const QStringList names{"a.example.com", "b.example.com", "c.example.com"};
    // With three names, row 0 is marked first, row 1 is selected and neither first nor last, and
    // row 2 is marked last. A list of one name would mark its row as both first and last. All rows
    // are in selecting mode.
    for (int i = 0; i < names.size(); ++i) {
        widgets::CommonSelectedInputListItemProps props;
        props.title = ListItem::titleText(names[i]);
        props.selected = i == 1;
        props.isSelecting = true;
        props.onSelected = [] {};
        props.isFirst = i == 0;
        props.isLast = i == names.size() - 1;
        cardColumn->addWidget(new widgets::CommonSelectedInputListItem(std::move(props)));
    }
    cardColumn->addWidget(new widgets::ListHeader(QStringLiteral("Rule rows")));
    // As the rules view fills them: the rule's type over its content.
    for (const bool error : {false, true}) {
        auto* content = new QWidget;
        auto* texts = new QVBoxLayout(content);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        for (QLabel* label :
             {ListItem::titleText(error ? QStringLiteral("GEOIP") : QStringLiteral("DOMAIN-KEYWORD")),
              ListItem::subtitleText(error ? QStringLiteral("XX (unknown code)") : QStringLiteral("ads"))}) {
            if (error) {
                // name() gives the colour as #rrggbb without its alpha. The value is fixed in the
                // style sheet when the page is built, so a later change of theme would not reach
                // these labels. The labels of the other row keep the colours that titleText and
                // subtitleText gave them.
                label->setStyleSheet(QStringLiteral("color: %1").arg(ctx.theme().error().name()));
            }
            texts->addWidget(label);
        }
        widgets::SelectedDecorationListItemProps props;
        props.content = content;
        props.selected = !error;
        props.isError = error;
        props.onSelected = [] {};
        cardColumn->addWidget(new widgets::SelectedDecorationListItem(std::move(props)));
    }
    cardColumn->addStretch(1);
    return scrolled(cards);
}

KORVEL_GALLERY_PAGE("widgets-list-items", "List rows in every form, in sections", listItemsPage);
KORVEL_GALLERY_PAGE("widgets-list-cards", "Grouped card rows: a section of cards, editor rows, rule rows",
                    cardRowsPage);

} // namespace
} // namespace korvel::gallery
