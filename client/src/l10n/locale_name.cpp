/*
 * Normalises locale names by plain string rules and tries the resulting forms against a caller's
 * test. Names are built from their parts or rewritten to a canonical, short or swapped form, and
 * verifiedLocale runs through those forms in a fixed order until one exists. No state is kept
 * beyond constant tables built at first use, and a code that a table lacks comes back as it was
 * given.
 */
#include "l10n/locale_name.h"

#include <QHash>

namespace korvel::l10n {

namespace {

// The deprecated language subtags of the IANA Language Subtag Registry that carry a preferred value.
const QHash<QString, QString>& deprecatedLanguages()
{
    static const QHash<QString, QString> map{
        {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"}, {"adp", "dz"},
        {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"},
        {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"},
        {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"},
        {"kgc", "tdf"}, {"kgh", "kml"}, {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"},
        {"kxe", "tvd"}, {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
        {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"}, {"oun", "vaj"},
        {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"}, {"pry", "prt"}, {"puz", "pub"},
        {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"}, {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"},
        {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"}, {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"},
        {"xia", "acn"}, {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"},
        {"yuu", "yug"},
    };
    return map;
}

// The separator of a locale name: "-" or "_" at the third place, else at the fourth; -1 when there is none.
qsizetype separatorIndex(const QString& name)
{
    // The size test comes first, so a short name is not indexed past its end.
    const auto isSeparator = [&](qsizetype i) { return name.size() > i && (name[i] == u'-' || name[i] == u'_'); };
    // "zh_CN" splits at 2 and "fil_PH" at 3.
    if (isSeparator(2)) {
        return 2;
    }
    if (name.size() > 3 && isSeparator(3)) {
        return 3;
    }
    return -1;
}

} // namespace

// The lookup is case-sensitive and defaults to the code itself: "iw" gives "he", while "IW" stays
// "IW".
QString currentLanguageCode(const QString& code) { return deprecatedLanguages().value(code, code); }

QString currentCountryCode(const QString& code)
{
    static const QHash<QString, QString> map{
        {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
    };
    return map.value(code, code);
}

QString localeName(const utils::LocaleParts& locale)
{
    QString name = currentLanguageCode(locale.language);
    if (locale.script) {
        name += u'_' + *locale.script;
    }
    // A country that is present but empty still adds its underscore, giving "en_";
    // AppLocalizations::load takes the bare language code in that case.
    if (locale.country) {
        name += u'_' + currentCountryCode(*locale.country);
    }
    return name;
}

QString canonicalizedLocale(const QString& name)
{
    if (name.size() <= 4) {
        return name;
    }
    const qsizetype sep = separatorIndex(name);
    if (sep < 0) {
        return name;
    }
    QString region = name.mid(sep + 1);
    // Short regions are upper-cased, so "zh-tw" gives "zh_TW". A longer rest keeps its case:
    // "zh-Hant_TW" becomes "zh_Hant_TW".
    if (region.size() < 4) {
        region = region.toUpper();
    }
    return name.left(sep) + u'_' + region;
}

QString shortLocale(const QString& name)
{
    if (name.size() < 2) {
        return name;
    }
    const qsizetype sep = separatorIndex(name);
    if (sep < 0) {
        // Without a separator, two or three characters count as a bare language code and are
        // lowered; a longer word such as "fallback" is left whole.
        return name.size() > 3 ? name : name.toLower();
    }
    return name.left(sep).toLower();
}

QString deprecatedLocale(const QString& name)
{
    // Each pair is entered in both directions, so swapping twice gives the first name back.
    static const QHash<QString, QString> swaps{
        {"iw", "he"}, {"he", "iw"}, {"fil", "tl"}, {"tl", "fil"},
        {"id", "in"}, {"in", "id"}, {"no", "nb"},  {"nb", "no"},
    };
    return swaps.value(name, name);
}

std::optional<QString> verifiedLocale(const QString& name, const std::function<bool(const QString&)>& exists)
{
    if (exists(name)) {
        return name;
    }
    const QString canonical = canonicalizedLocale(name);
    const QString shortName = shortLocale(name);
    // For "iw_IL" the candidates are "iw_IL", "iw", "iw_IL", "he", "iw_IL" and "fallback". The
    // swap table holds bare languages, so it is the short form that leads to "he".
    for (const QString& candidate : {canonical, shortName, deprecatedLocale(name), deprecatedLocale(shortName),
                                     deprecatedLocale(canonical), QStringLiteral("fallback")}) {
        if (exists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace korvel::l10n
