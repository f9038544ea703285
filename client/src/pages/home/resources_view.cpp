/*
 * Builds the geo resources page: a section with the automatic update switch and interval, and a
 * section with one row per geo file. Edits are handed to the controller and not written into the
 * widgets; its changed() signal then rebuilds the options and refreshes each row. A clock provider
 * separately moves the ages of the files on. Dialogs and downloads are coroutines started with
 * detached(), and callbacks that may outlive their widget or the controller hold a QPointer.
 */
#include "pages/home/resources_view.h"

#include "app/global_state.h"
#include "assets/assets.h"
#include "l10n/ago_texts.h"
#include "l10n/app_localizations.h"
#include "pages/home/resources_controller.h"
#include "providers/relative_time.h"
#include "ui/chip.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/input_dialog.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::home {

// The labels are created empty and refresh() fills them at the end, when all the members it uses
// are set. The controller is kept by reference and must outlive the row's use of it.
GeoResourceRow::GeoResourceRow(ResourcesController& controller, app::GlobalState* state, GeoResource resource,
                               QWidget* parent)
    : QWidget(parent), _controller(controller), _state(state), _resource(resource)
{
    setObjectName(QStringLiteral("geoResource:") + enumName(resource));
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(4);
    layout->addWidget(widgets::ListItem::titleText(enumName(resource), this));
    _file = widgets::styledLabel(QString(), ui::TextRole::bodyMedium, ui::ColorRole::onSurfaceVariant, this);
    _file->setObjectName(QStringLiteral("geoFileLine"));
    // Reserves one line of text even while there is no file, so the row does not jump when the
    // file arrives.
    _file->setMinimumHeight(_file->fontMetrics().height());
    _url = widgets::styledLabel(QString(), ui::TextRole::bodySmall, ui::ColorRole::onSurfaceVariant, this);
    _url->setObjectName(QStringLiteral("geoUrl"));
    _url->setWordWrap(true);
    _url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_file);
    layout->addWidget(_url);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 8, 0, 0);
    actions->setSpacing(8);
    const QColor iconColor = ui::Theme::of(this).color(ui::ColorRole::primary);
    auto* edit = new ui::Chip(ui::ChipKind::assist, texts.edit(), this);
    edit->setIcon(assets::icon(QStringLiteral("edit"), iconColor));
    edit->setObjectName(QStringLiteral("geoEdit"));
    auto* sync = new ui::Chip(ui::ChipKind::assist, texts.sync(), this);
    sync->setIcon(assets::icon(QStringLiteral("sync"), iconColor));
    sync->setObjectName(QStringLiteral("geoSync"));
    _edit = edit;
    _sync = sync;
    actions->addWidget(edit);
    actions->addWidget(sync);
    actions->addStretch(1);
    layout->addLayout(actions);

    // A slot cannot await, so the coroutines are started detached, with the row passed along.
    connect(edit, &QAbstractButton::clicked, this, [this] { detached(editUrl(), this); });
    connect(sync, &QAbstractButton::clicked, this, [this] { detached(_controller.sync(_resource), this); });
    refresh();
}

void GeoResourceRow::refresh()
{
    const std::optional<QString> url = _controller.url(_resource);
    // A resource without a URL in the patch hides its whole row; a later refresh brings it back
    // once it has one.
    setVisible(url.has_value());
    _url->setText(url.value_or(QString()));
    showFile();
    const bool updating = _controller.isUpdating(_resource);
    // The chip stays, labelled, with a turning ring; a new address while the file comes would race it.
    _sync->setEnabled(!updating);
    ui::setButtonBusy(_sync, updating, l10n::AppLocalizations::current()->sync(),
                      assets::icon(QStringLiteral("sync"), ui::Theme::of(this).color(ui::ColorRole::primary)));
    _edit->setEnabled(!updating);
}

// Only the file line depends on the time, so a tick leaves the URL and the chips alone.
void GeoResourceRow::setNow(const QDateTime& now)
{
    _now = now;
    showFile();
}

void GeoResourceRow::showFile()
{
    // The file is looked up on disk on each call, so the refresh after a finished download picks
    // up the new size and time.
    const std::optional<FileInfo> info = _controller.fileInfo(_resource);
    // Until the first setNow() the stored time is invalid and the system clock takes its place.
    const QDateTime now = _now.isValid() ? _now : QDateTime::currentDateTime();
    const QString text = info ? info->desc(now, l10n::agoTexts(*l10n::AppLocalizations::current())) : QString();
    // Most ticks do not change the wording; skipping equal text spares the label a new layout and
    // repaint.
    if (_file->text() != text) {
        _file->setText(text);
    }
}

// The row may be destroyed while the dialog is open, so after the co_await no member may be
// touched until the QPointer has been checked. Without a global state there is nothing to show the
// dialog with, and the click does nothing.
QCoro::Task<> GeoResourceRow::editUrl()
{
    if (!_state) {
        co_return;
    }
    const QPointer self(this);
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    widgets::InputDialogProps props;
    props.title = enumName(_resource);
    props.value = _controller.url(_resource).value_or(QString());
    props.resetValue = ResourcesController::defaultUrl(_resource);
    // Captures nothing, so the dialog can call it regardless of the row's lifetime.
    props.validator = [](const QString& text) { return geoUrlError(text, *l10n::AppLocalizations::current()); };
    app::GlobalState& state = *_state;
    const std::optional<QString> result = co_await widgets::showInputDialog(state, props, this);
    if (!self) {
        co_return;
    }
    if (_controller.updateUrl(_resource, result)) {
        if (const std::optional<QString> warning = geoUrlWarning(*result, texts)) {
            state.showNotifier(*warning);
        }
    }
}

ResourcesView::ResourcesView(actions::Actions& actions, app::GlobalState* state, QWidget* parent)
    : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("resourcesView"));
    const QPointer self(this);
    // The controller's sync() keeps a copy of this callback while it waits, so it can be called
    // after the view is gone; it then does nothing.
    ResourcesController::ShowMessage show = [self](const std::optional<QString>& title, const QString& text) {
        if (self && self->_state) {
            detached(self->_state->showMessage(text, title), self.data());
        }
    };
    _controller = new ResourcesController(actions, std::move(show), this);
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();

    // This container stays for the life of the page; rebuildOptions() swaps only the contents of
    // its layout.
    auto* options = new QWidget;
    _options = new QVBoxLayout(options);
    _options->setContentsMargins(0, 0, 0, 0);
    _options->setSpacing(0);
    QList<QWidget*> rows;
    for (const GeoResource resource : ResourcesController::kResources) {
        auto* row = new GeoResourceRow(*_controller, state, resource);
        // The same rows go into two lists: one with their own type for later updates, one as plain
        // widgets for the section.
        _rows.append(row);
        rows.append(row);
    }
    QWidget* optionsSection = widgets::generateSectionV2({options}, texts.geoOptions());
    QWidget* resourcesSection = widgets::generateSectionV2(rows, texts.geoResources());
    // The cards keep the page's 16 gutter on both sides, as every list of cards does, so they line up with the
    // page title and stay clear of the scroll bar; the headers' own padding sets their titles over the rows' text.
    auto* sections = new QWidget;
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    column->addWidget(optionsSection);
    column->addWidget(resourcesSection);
    QScrollArea* list = widgets::generateListView({sections});

    widgets::CommonScaffoldProps props;
    props.title = texts.resources();
    props.body = list;
    auto* scaffold = new widgets::CommonScaffold(std::move(props), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // Needs both the controller and the options layout, so it cannot come before they are created.
    rebuildOptions();
    if (_state) {
        // The files' ages move on while the page is open.
        _state->container().value(providers::relativeTimeNowProvider, this, [this](const QDateTime& now) {
            // The const view keeps the loop from detaching, and so copying, a shared Qt list.
            for (GeoResourceRow* row : std::as_const(_rows)) {
                row->setNow(now);
            }
        });
    }
    // The signal does not tell what changed, so everything is read again. The rows are updated in
    // place, while the options are made anew.
    connect(_controller, &ResourcesController::changed, this, [this] {
        rebuildOptions();
        for (GeoResourceRow* row : std::as_const(_rows)) {
            row->refresh();
        }
    });
}

// Gives null for a resource that has no row, so callers must check the result.
GeoResourceRow* ResourcesView::row(GeoResource resource) const
{
    for (GeoResourceRow* row : _rows) {
        if (row->resource() == resource) {
            return row;
        }
    }
    return nullptr;
}

// The list items receive their values when they are constructed, so showing a new value means
// replacing both of them.
void ResourcesView::rebuildOptions()
{
    // takeAt() returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = _options->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deferred because the change may come from the very switch being removed: toggling
            // calls setGeoAutoUpdate(), whose changed() signal leads back here. Deleting at once
            // could destroy the item while its handler is still running.
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so the two are
        // released separately.
        delete item;
    }
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    // Removed rows live on until their deferred deletion, so their callbacks check that the
    // controller still exists.
    const QPointer<ResourcesController> controller(_controller);

    widgets::ListItemProps autoUpdate;
    autoUpdate.title = widgets::ListItem::titleText(texts.geoAutoUpdate());
    autoUpdate.delegate = widgets::SwitchDelegate{_controller->geoAutoUpdate(), [controller](bool on) {
                                                      if (controller) {
                                                          controller->setGeoAutoUpdate(on);
                                                      }
                                                  }};
    auto* autoRow = new widgets::ListItem(std::move(autoUpdate), _state);
    autoRow->setObjectName(QStringLiteral("geoAutoUpdate"));

    widgets::ListItemProps interval;
    interval.title = widgets::ListItem::titleText(texts.geoAutoUpdateInterval());
    interval.trailing = widgets::styledLabel(texts.hoursCount(_controller->geoUpdateInterval()),
                                             ui::TextRole::bodyMedium, ui::ColorRole::onSurfaceVariant);
    widgets::InputDelegate input;
    input.title = texts.geoAutoUpdateInterval();
    input.value = QString::number(_controller->geoUpdateInterval());
    input.suffixText = texts.hours();
    input.validator = [](const QString& text) { return geoIntervalError(text, *l10n::AppLocalizations::current()); };
    // No text leaves the interval as it is. The result of submitInterval() can be ignored, since
    // the field's validator applies the same check and a rejected text stores nothing; a stored
    // one comes back through changed() as a rebuilt row.
    input.onChanged = [controller](std::optional<QString> text) {
        if (controller && text) {
            controller->submitInterval(*text);
        }
    };
    interval.delegate = input;
    auto* intervalRow = new widgets::ListItem(std::move(interval), _state);
    intervalRow->setObjectName(QStringLiteral("geoAutoUpdateInterval"));
    _options->addWidget(autoRow);
    _options->addWidget(intervalRow);
}

} // namespace korvel::home
