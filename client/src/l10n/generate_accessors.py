#!/usr/bin/env python3
"""Writes the AppLocalizations accessors from the key list and the English catalogue.

One getter per message key, carrying the English text as its default; argument keys take their parameters
(integer or text) except those fixed in the key list. Also writes the key table that the catalogues are held to.
"""

import argparse
import json
import re
import sys

# Keys that are C++ keywords get a trailing underscore (delete -> delete_()).
CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t class compl
concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype default delete
do double dynamic_cast else enum explicit export extern false float for friend goto if inline int long mutable
namespace new noexcept not not_eq nullptr operator or or_eq private protected public register reinterpret_cast
requires return short signed sizeof static static_assert static_cast struct switch template this thread_local throw
true try typedef typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq
emit signals slots foreach forever
""".split())

KEY_LINE = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)(?:\((.*)\))?$")
PARAM = re.compile(r'^([A-Za-z_][A-Za-z0-9_]*): (integer|text)(?: = (\d+|"[^"]*"))?$')
PLACEHOLDER = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")


def fail(message):
    sys.exit(f"generate_accessors: {message}")


def read_keys(path):
    keys = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            m = KEY_LINE.match(line)
            if not m:
                fail(f"{path}:{number}: malformed key line: {line}")
            params = []
            if m.group(2) is not None:
                for part in m.group(2).split(", "):
                    p = PARAM.match(part)
                    if not p:
                        fail(f"{path}:{number}: malformed parameter: {part}")
                    params.append((p.group(1), p.group(2), p.group(3)))
                if not params:
                    fail(f"{path}:{number}: an argument key needs a parameter")
            keys.append((m.group(1), params))
    names = [k for k, _ in keys]
    if len(set(names)) != len(names):
        fail("duplicate key in the key list")
    if names != sorted(names, key=lambda k: k.encode("utf-16-be")):
        fail("the key list is not in UTF-16 order")
    return keys


def cpp_string(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20:
            out.append(f"\\x{ord(ch):02x}")
        else:
            out.append(ch)
    return 'QStringLiteral("' + "".join(out) + '")'


def accessor_name(key):
    return key + "_" if key in CPP_KEYWORDS else key


def english_default(template, params):
    """The C++ expression that puts args[i] in place of each {name} of the template."""
    index = {name: i for i, (name, _, _) in enumerate(params)}
    parts, pos = [], 0
    for m in PLACEHOLDER.finditer(template):
        if m.group(1) not in index:
            fail(f"unknown placeholder {{{m.group(1)}}} in {template!r}")
        if m.start() > pos:
            parts.append(cpp_string(template[pos:m.start()]))
        parts.append(f"args[{index[m.group(1)]}]")
        pos = m.end()
    if pos < len(template):
        parts.append(cpp_string(template[pos:]))
    if len(parts) == 1 and parts[0].startswith("args"):
        parts.insert(0, "QString()")
    return " + ".join(parts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--keys", required=True)
    parser.add_argument("--english", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--source", required=True)
    a = parser.parse_args()

    keys = read_keys(a.keys)
    with open(a.english, encoding="utf-8") as f:
        english = json.load(f)["messages"]
    if list(english) != [k for k, _ in keys]:
        fail("the English catalogue does not hold the keys of the key list in their order")

    decls, defs, table = [], [], []
    for key, params in keys:
        name = accessor_name(key)
        entry = english[key]
        table.append('    "%s\\n"' % " ".join([key] + [p for p, _, _ in params]))
        if not params:
            if not isinstance(entry, str):
                fail(f"{key} is a plain key but its English entry is not a text")
            decls.append(f"    QString {name}() const;")
            defs.append(f"QString AppLocalizationTexts::{name}() const\n"
                        f"{{\n    return lookupMessage({cpp_string(entry)}, {cpp_string(key)});\n}}\n")
            continue
        if not isinstance(entry, dict) or "text" not in entry:
            fail(f"{key} is an argument key but its English entry has no template")
        signature = ", ".join(
            f"qint64 {p}" if t == "integer" else f"const QString& {p}" for p, t, fixed in params if fixed is None)
        args = []
        for p, t, fixed in params:
            if fixed is not None:
                args.append(cpp_string(fixed.strip('"')))
            else:
                args.append(f"QString::number({p})" if t == "integer" else p)
        default = english_default(entry["text"], params)
        if "one" in entry:
            # The English form for a first argument of 1.
            default = f"(args[0] == QLatin1String(\"1\") ? {english_default(entry['one'], params)} : {default})"
        decls.append(f"    QString {name}({signature}) const;")
        defs.append(f"QString AppLocalizationTexts::{name}({signature}) const\n"
                    f"{{\n    const QStringList args{{{', '.join(args)}}};\n"
                    f"    return lookupMessage({default}, {cpp_string(key)}, args);\n}}\n")

    header = f"""// Generated by l10n/generate_accessors.py from l10n/intl/message_keys.txt; do not edit.
#pragma once

#include <QList>
#include <QString>

namespace korvel::l10n {{

// One getter per message key: the text of the current catalogue, or the English text it carries.
class AppLocalizationTexts {{
public:
{chr(10).join(decls)}
}};

}} // namespace korvel::l10n
"""
    source = f"""// Generated by l10n/generate_accessors.py from l10n/intl/message_keys.txt; do not edit.
#include "l10n/app_localization_texts.h"

#include "l10n/message_keys.h"
#include "l10n/messages_all.h"

#include <QStringList>

namespace korvel::l10n {{

// A line per key: its name, then its parameters. Kept as text rather than as a list built by code: the list is built
// once at start, and code for each of its entries was a hundred kilobytes of the executable run once.
static const char kKeyTable[] =
{chr(10).join(table)};

const QList<MessageKey>& messageKeys()
{{
    static const QList<MessageKey> keys = [] {{
        QList<MessageKey> list;
        const QByteArrayView table(kKeyTable);
        for (qsizetype start = 0, end = 0; start < table.size(); start = end + 1) {{
            end = table.indexOf('\\n', start);
            QStringList words = QString::fromLatin1(table.sliced(start, end - start)).split(u' ');
            list.append(MessageKey{{words.takeFirst(), std::move(words)}});
        }}
        return list;
    }}();
    return keys;
}}

{chr(10).join(defs)}
}} // namespace korvel::l10n
"""
    for path, text in ((a.header, header), (a.source, source)):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
