#pragma once

// Small records shared across the client: the public-IP answer, a generic outcome, file facts, an input field,
// a navigation entry, a popup menu entry and the installed-application entry.

#include "base/record.h"
#include "util/format.h"
#include "enum/enum.h"
#include "models/callback.h"
#include "models/generic_record.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace korvel {

// The machine's public address as an IP-information service reports it. One reader per answer form; each fails
// with FormatError("invalid json") unless both of its keys hold text.
struct IpInfo {
    QString ip;
    QString countryCode;

    static IpInfo fromIpWhoIsJson(const Json& json);
    static IpInfo fromMyIpJson(const Json& json);
    static IpInfo fromIpApiCoJson(const Json& json) { return fromIpWhoIsJson(json); }
    static IpInfo fromIdentMeJson(const Json& json) { return fromMyIpJson(json); }
    static IpInfo fromIpAPIJson(const Json& json);
    static IpInfo fromIpSbJson(const Json& json) { return fromIpWhoIsJson(json); }
    static IpInfo fromIpInfoIoJson(const Json& json);
};
KORVEL_RECORD(IpInfo, KORVEL_FIELD(ip), KORVEL_FIELD(countryCode))

// A generic outcome: data for a success (possibly none), a message for an error.
template <class T>
struct Result {
    std::optional<T> data;
    ResultType type = ResultType::success;
    QString message;

    static Result success(std::optional<T> data) { return Result{std::move(data), ResultType::success, {}}; }
    static Result error(const QString& message) { return Result{std::nullopt, ResultType::error, message}; }

    static const auto& fields()
    {
        using Self = Result;
        static constexpr auto list = std::make_tuple(KORVEL_FIELD(data), KORVEL_FIELD(type), KORVEL_FIELD(message));
        return list;
    }
    static QString recordName() { return genericName<T>("Result"); }
};

// Facts of one local file.
struct FileInfo {
    qint64 size = 0;
    QDateTime lastModified;

    // "2KB  ·  3 days ago": the size, then the age of the file in the given texts.
    QString desc(const QDateTime& now, const date_ext::AgoTexts& texts) const;
};
KORVEL_RECORD(FileInfo, KORVEL_FIELD(size), KORVEL_FIELD(lastModified))

// One editable value of an input dialog; the validator gives an error text, or none for a valid input.
struct Field {
    using Validator = Callback<std::optional<QString>(const QString&)>;

    QString label;
    QString value;
    std::optional<Validator> validator;
};
KORVEL_RECORD(Field, KORVEL_FIELD(label), KORVEL_FIELD(value), KORVEL_FIELD(validator).noJson())

// One top-level page of the navigation.
struct NavigationItem {
    // Builds the page's view.
    using Builder = Callback<QWidget*(QWidget* parent)>;

    // The icon's name in the client's icon set.
    QString icon;
    PageLabel label = PageLabel::dashboard;
    // Message key of a text that describes the page.
    std::optional<QString> description;
    Builder builder;
    // The page's view stays alive when the user leaves it.
    bool keep = true;
    std::optional<QString> path;
    QList<NavigationItemMode> modes;
};
KORVEL_RECORD(NavigationItem, KORVEL_FIELD(icon), KORVEL_FIELD(label), KORVEL_FIELD(description),
              KORVEL_FIELD(builder).noJson(), KORVEL_FIELD(keep), KORVEL_FIELD(path), KORVEL_FIELD(modes))

// One entry of a popup menu: a plain value. Without onPressed it shows dimmed; with sub-items it opens them.
struct PopupMenuItemData {
    QString label;
    std::function<void()> onPressed;
    std::optional<QString> icon;
    QList<PopupMenuItemData> subItems;
};

// An entry of the installed-application list, which the client keeps empty.
struct Package {
    QString packageName;
};
KORVEL_RECORD(Package, KORVEL_FIELD(packageName))

} // namespace korvel
