#include "models/rule.h"

#include "util/indexing.h"
#include "util/snowflake.h"

namespace korvel {
namespace {

const QString kSrc = QStringLiteral("src");
const QString kNoResolve = QStringLiteral("no-resolve");

// Keywords whose second item is a parenthesised condition list, e.g. AND,((DOMAIN,a.com),(NETWORK,UDP)),DIRECT.
bool takesConditions(const QString& keyword)
{
    static const QStringList keywords{ruleActionValue(RuleAction::AND), ruleActionValue(RuleAction::OR),
                                      ruleActionValue(RuleAction::NOT), ruleActionValue(RuleAction::SUB_RULE)};
    return keywords.contains(keyword);
}

// Whether an item of the line is a positional one: not empty and no flag word.
bool isPositional(const QString& item)
{
    const QString trimmed = item.trimmed();
    return !item.isEmpty() && trimmed != kSrc && trimmed != kNoResolve;
}

// Whether the parentheses opened at the start of the text close within it.
bool closes(QStringView text)
{
    int depth = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            return true;
        }
    }
    return false;
}

// The line's comma-separated items, empty ones and white space kept. The condition list of a logical or
// SUB-RULE line (the positional item after the keyword, blank ones passed over) stays one item, since its commas
// belong to it: so the line written for a rule without content ("SUB-RULE,,(NETWORK,tcp)") reads back as the same
// rule. A condition list whose parentheses never close is refused, as no split of it reads back the same; so is
// any later item of such a line that opens one and does not close it, which the written line would put where the
// conditions go.
QStringList splitItems(const QString& line)
{
    QStringList items = line.split(QLatin1Char(','));
    // Where items[index] starts in the line.
    qsizetype offset = 0;
    qsizetype index = 0;
    const auto nextPositional = [&](bool skipBlank) {
        while (index < items.size()
               && (!isPositional(items[index]) || (skipBlank && items[index].trimmed().isEmpty()))) {
            offset += items[index].size() + 1;
            ++index;
        }
    };
    nextPositional(false);
    if (index >= items.size() || !takesConditions(items[index].trimmed())) {
        return items;
    }
    offset += items[index].size() + 1;
    ++index;
    nextPositional(true);
    const qsizetype conditions = index;
    if (index < items.size() && items[index].trimmed().startsWith(QLatin1Char('('))) {
        const qsizetype start = offset;
        int depth = 0;
        qsizetype close = start;
        for (; close < line.size(); ++close) {
            if (line[close] == QLatin1Char('(')) {
                ++depth;
            } else if (line[close] == QLatin1Char(')') && --depth == 0) {
                break;
            }
        }
        if (depth != 0) {
            throw FormatError(QStringLiteral("Rule line with unbalanced parentheses: ") + line);
        }
        const qsizetype end = line.indexOf(QLatin1Char(','), close);
        QStringList out = items.mid(0, index);
        out.append(line.mid(start, (end < 0 ? line.size() : end) - start));
        if (end >= 0) {
            out += line.mid(end + 1).split(QLatin1Char(','));
        }
        items = out;
    }
    for (qsizetype i = conditions + 1; i < items.size(); ++i) {
        const QString trimmed = items[i].trimmed();
        if (isPositional(items[i]) && trimmed.startsWith(QLatin1Char('(')) && !closes(trimmed)) {
            throw FormatError(QStringLiteral("Rule line with unbalanced parentheses: ") + line);
        }
    }
    return items;
}

QString trimmedOrEmpty(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// The last item of a line: the sub-rule name of SUB-RULE, else the target.
QString lineTarget(const Rule& rule)
{
    return trimmedOrEmpty(rule.ruleAction == RuleAction::SUB_RULE ? rule.subRule : rule.ruleTarget);
}

// The second item of a line: the provider of RULE-SET, else the content.
QString lineContent(const Rule& rule)
{
    return trimmedOrEmpty(rule.ruleAction == RuleAction::RULE_SET ? rule.ruleProvider : rule.content);
}

} // namespace

qint64 ProxyGroup::readId(const Json& json) { return json.is_null() ? Snowflake::next() : readValue<qint64>(json); }

Rule Rule::parse(const QString& line, std::optional<qint64> id)
{
    Rule rule;
    rule.id = Snowflake::buildNext(id);
    if (line.isEmpty()) {
        rule.ruleTarget = QStringLiteral("DIRECT");
        return rule;
    }
    const QStringList items = splitItems(line);
    QStringList positional;
    for (const QString& item : items) {
        if (isPositional(item)) {
            positional.append(item.trimmed());
        }
        rule.src = rule.src || item == kSrc;
        rule.noResolve = rule.noResolve || item == kNoResolve;
    }
    if (positional.isEmpty()) {
        throw FormatError(QStringLiteral("Rule line without a keyword: ") + line);
    }
    rule.ruleAction = ruleActionFromValue(positional.first()).value_or(RuleAction::DOMAIN);
    const qsizetype n = positional.size();
    if (n > (rule.ruleAction == RuleAction::MATCH ? 2 : 3)) {
        // An item split by a comma of its own (a pattern such as ^a{1,3}\.com$): no reading keeps it whole.
        throw FormatError(QStringLiteral("Rule line with more items than %1 takes (a comma inside the content or "
                                         "the target cannot be kept): ")
                              .arg(positional.first())
                          + line);
    }
    const std::optional<QString> second = n >= 2 ? std::optional(positional[1]) : std::nullopt;
    const std::optional<QString> last = n >= 2 ? std::optional(positional.last()) : std::nullopt;
    const std::optional<QString> middle = n >= 3 ? second : std::nullopt;
    switch (rule.ruleAction) {
    case RuleAction::MATCH:
        rule.ruleTarget = last;
        break;
    case RuleAction::SUB_RULE:
        rule.content = middle;
        rule.subRule = last;
        break;
    case RuleAction::RULE_SET:
        rule.ruleProvider = second;
        rule.ruleTarget = n >= 3 ? last : std::nullopt;
        break;
    default:
        rule.content = middle;
        rule.ruleTarget = last;
        break;
    }
    return rule;
}

QString Rule::rawValue() const
{
    const QString target = lineTarget(*this);
    if (ruleAction == RuleAction::MATCH) {
        return QStringLiteral("MATCH,") + target;
    }
    QStringList items{ruleActionValue(ruleAction), lineContent(*this), target};
    if (ruleActionHasParams(ruleAction)) {
        if (src) {
            items.append(kSrc);
        }
        if (noResolve) {
            items.append(kNoResolve);
        }
    }
    return items.join(QLatin1Char(','));
}

bool Rule::isInjectable() const
{
    if (lineTarget(*this).isEmpty()) {
        return false;
    }
    return ruleAction == RuleAction::MATCH || !lineContent(*this).isEmpty();
}

bool Rule::lineKeepsWhole() const
{
    try {
        const Rule again = parse(rawValue(), id);
        return again.ruleAction == ruleAction && lineTarget(again) == lineTarget(*this)
               && (ruleAction == RuleAction::MATCH || lineContent(again) == lineContent(*this));
    } catch (const FormatError&) {
        return false;
    }
}

Rule Rule::autoOrder(const std::optional<QString>& before) const
{
    if (order && !order->isEmpty()) {
        return *this;
    }
    Rule out = *this;
    out.order = Indexing::generateKeyBetween(std::nullopt, before);
    return out;
}

QList<Rule> copyAndPut(const QList<Rule>& rules, const Rule& rule)
{
    QList<Rule> out = rules;
    for (Rule& r : out) {
        if (r.id == rule.id) {
            r = rule;
            return out;
        }
    }
    out.prepend(rule);
    return out;
}

KORVEL_RECORD_DEFINE(ProxyGroup)
KORVEL_RECORD_DEFINE(Rule)

} // namespace korvel
