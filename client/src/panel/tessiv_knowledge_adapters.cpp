// The Tessiv documents as the classic knowledge centre: summaries by category and one article.

#include "panel/tessiv_adapters.h"

#include <algorithm>

namespace korvel::panel {
namespace {

// Stands in wherever a row has no usable tag, so no article is left without a category.
const QString kDefaultCategory = QStringLiteral("默认");

// A "show" key that is present and not true hides the row; a row without one is shown.
bool hiddenByShow(const Json& row) { return row.contains("show") && !TessivAdapters::truthy(row["show"]); }

// Keeps the field a string in every case: null becomes "", and a value that is not text is turned
// into text.
Json textOrEmpty(const Json& value) { return value.is_null() ? "" : jsonValueText(value).toStdString(); }

// Null is kept apart from 0, so a missing date does not turn into a real one.
Json intOrNull(const Json& value)
{
    const std::optional<qint64> n = TessivAdapters::ni(value);
    return n ? Json(*n) : Json();
}

} // namespace

// Only the first tag decides; later ones are ignored. The tags ["Setup ", "Billing"] give "Setup",
// and an empty or non-array "tags" gives the default category.
QString TessivAdapters::documentCategory(const Json& row)
{
    const Json& tags = jsonField(row, "tags");
    if (!tags.is_array() || tags.empty()) {
        return kDefaultCategory;
    }
    const Json& first = tags.front();
    QString name;
    if (first.is_object()) {
        // Only an absent or null key passes to the next one: a blank name is the answer.
        for (const char* key : {"name", "title", "label"}) {
            const Json& value = jsonField(first, key);
            if (!value.is_null()) {
                name = jsonValueText(value).trimmed();
                break;
            }
        }
    } else if (!first.is_null()) {
        name = jsonValueText(first).trimmed();
    }
    // A name that is blank after trimming also falls back. With {"name": " ", "title": "Setup"}
    // the loop stops at "name", so the result is the default and not "Setup".
    return name.isEmpty() ? kDefaultCategory : name;
}

// An unreadable id becomes 0, which fetchKnowledgeDetail refuses.
Json TessivAdapters::documentRowToLegacyKnowledgeItem(const Json& row)
{
    return Json{{"id", ni(jsonField(row, "id")).value_or(0)},
                {"category", documentCategory(row).toStdString()},
                {"title", textOrEmpty(jsonField(row, "title"))},
                {"updated_at", intOrNull(jsonField(row, "updated_at"))}};
}

// Builds an object that maps each category to its array of summaries. No readable list and an
// empty list both give an empty object.
Json TessivAdapters::documentsEnvelopeToLegacyKnowledgeData(const Json& envelope)
{
    Json categories = Json::object();
    const std::optional<Json> rows = envelope.is_object() ? listFromEnvelope(envelope) : std::nullopt;
    if (!rows) {
        return categories;
    }
    for (const Json& row : *rows) {
        if (!row.is_object() || hiddenByShow(row)) {
            continue;
        }
        Json item = documentRowToLegacyKnowledgeItem(row);
        // Copied out as a string because the item is moved into the array below and must not be
        // read after that.
        const std::string category = item["category"].get<std::string>();
        if (!categories.contains(category)) {
            categories[category] = Json::array();
        }
        categories[category].push_back(std::move(item));
    }
    // Sorted within each category, newest first. An item without a date counts as 0 and so goes
    // behind the dated ones; equal dates keep the panel's order.
    for (Json& items : categories) {
        std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
            return ni(a["updated_at"]).value_or(0) > ni(b["updated_at"]).value_or(0);
        });
    }
    return categories;
}

Json TessivAdapters::documentToLegacyKnowledgeDetail(const Json& row, const QString& language)
{
    const Json& content = jsonField(row, "content");
    // "body" is used only when "content" is absent or null. An empty "content" text still wins.
    const Json& body = content.is_null() ? jsonField(row, "body") : content;
    return Json{{"id", ni(jsonField(row, "id")).value_or(0)},
                {"language", language.toStdString()},
                {"category", documentCategory(row).toStdString()},
                {"title", textOrEmpty(jsonField(row, "title"))},
                {"body", textOrEmpty(body)},
                {"show", truthy(jsonField(row, "show")) ? 1 : 0},
                {"sort", intOrNull(jsonField(row, "sort"))},
                {"created_at", intOrNull(jsonField(row, "created_at"))},
                {"updated_at", intOrNull(jsonField(row, "updated_at"))}};
}

} // namespace korvel::panel
