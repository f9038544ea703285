#!/usr/bin/env python3
"""Adds message keys to the key list and to all seven catalogues, and commits them.

    scripts/add-message-keys.py new-keys.json [--no-commit]

new-keys.json maps each new key to its parameters (as the key list writes them, "" for none) and its text in
every language:

    {"ticketClosedNotice": {"params": "", "en": "Closed", "zh_CN": "...", "zh_TW": "...", "ja": "...",
                            "ko": "...", "ru": "...", "vi": "..."},
     "renewIn": {"params": "days: integer", "en": "Renew in {days} days", ...}}

Keys go to their place in UTF-16 order, argument keys are renumbered m0, m1, ... and the key-list test's counts
follow. Several people may run this at once: the whole edit and its commit hold one lock, so every commit carries
complete catalogues.
"""

import argparse
import fcntl
import json
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
INTL = ROOT / "client" / "src" / "l10n" / "intl"
KEYS = INTL / "message_keys.txt"
TEST = ROOT / "client" / "tests" / "l10n" / "catalogue_keys_test.cpp"
LANGUAGES = ["en", "zh_CN", "zh_TW", "ja", "ko", "ru", "vi"]
KEY = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
PLACEHOLDER = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")


def utf16(name):
    return name.encode("utf-16-be")


def read_key_list():
    header, keys = [], []
    for line in KEYS.read_text(encoding="utf-8").splitlines():
        if line.startswith("#") or not line.strip():
            if not keys:
                header.append(line)
            continue
        name, _, rest = line.partition("(")
        keys.append((name, rest[:-1] if rest else None))
    return header, keys


def write_catalogue(path, locale, messages, argument_keys, ones):
    lines = ["{", f'  "locale": {json.dumps(locale, ensure_ascii=False)},', '  "messages": {']
    entries = []
    for name, text in messages:
        if name in argument_keys:
            value = ('{"function": "m%d", "text": %s' % (argument_keys[name], json.dumps(text, ensure_ascii=False)))
            # The form for a first argument of 1, where the language has one.
            if name in ones:
                value += ', "one": %s' % json.dumps(ones[name], ensure_ascii=False)
            value += "}"
        else:
            value = json.dumps(text, ensure_ascii=False)
        entries.append(f"    {json.dumps(name)}: {value}")
    lines.append(",\n".join(entries))
    lines += ["  }", "}"]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def text_of(value):
    return value["text"] if isinstance(value, dict) else value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("new_keys")
    parser.add_argument("--no-commit", action="store_true")
    args = parser.parse_args()
    new = json.loads(pathlib.Path(args.new_keys).read_text(encoding="utf-8"))

    # In a worktree .git is a file; the lock lives in the repository's own folder.
    git_dir = subprocess.run(["git", "rev-parse", "--git-dir"], cwd=ROOT, check=True, capture_output=True,
                             text=True).stdout.strip()
    with open(ROOT / git_dir / "korvel-catalogue.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        header, keys = read_key_list()
        known = {name for name, _ in keys}
        for name, entry in new.items():
            if not KEY.match(name):
                sys.exit(f"{name}: not a key name")
            if name in known:
                sys.exit(f"{name}: already a key")
            missing = [lang for lang in LANGUAGES if not entry.get(lang)]
            if missing:
                sys.exit(f"{name}: no text for {', '.join(missing)}")
            params = entry.get("params", "")
            names = {p.split(":")[0].strip() for p in params.split(",") if p.strip()}
            for lang in LANGUAGES:
                used = set(PLACEHOLDER.findall(entry[lang]))
                if not used <= names:
                    sys.exit(f"{name} ({lang}): placeholders {sorted(used - names)} are not parameters")
            keys.append((name, params or None))
        keys.sort(key=lambda k: utf16(k[0]))
        argument_keys = {}
        for name, params in keys:
            if params:
                argument_keys[name] = len(argument_keys)

        KEYS.write_text("\n".join(header + [f"{n}({p})" if p else n for n, p in keys]) + "\n", encoding="utf-8")
        for lang in LANGUAGES:
            path = INTL / f"messages_{lang}.json"
            root = json.loads(path.read_text(encoding="utf-8"))
            messages = {k: text_of(v) for k, v in root["messages"].items()}
            ones = {k: v["one"] for k, v in root["messages"].items() if isinstance(v, dict) and "one" in v}
            for name, entry in new.items():
                messages[name] = entry[lang]
            ordered = sorted(messages.items(), key=lambda kv: utf16(kv[0]))
            write_catalogue(path, root["locale"], ordered, argument_keys, ones)

        test = TEST.read_text(encoding="utf-8")
        test = re.sub(r"TheKeyListHas\d+KeysAnd\d+ArgumentKeys",
                      f"TheKeyListHas{len(keys)}KeysAnd{len(argument_keys)}ArgumentKeys", test)
        test = re.sub(r"ASSERT_EQ\(keys\.size\(\), \d+\)", f"ASSERT_EQ(keys.size(), {len(keys)})", test)
        test = re.sub(r"(!k\.parameters\.isEmpty\(\); \}\),\s*)\d+\)", rf"\g<1>{len(argument_keys)})", test)
        test = re.sub(r'EXPECT_EQ\(keys\.first\(\)\.name, "[^"]*"\)', f'EXPECT_EQ(keys.first().name, "{keys[0][0]}")',
                      test)
        test = re.sub(r'EXPECT_EQ\(keys\.last\(\)\.name, "[^"]*"\)', f'EXPECT_EQ(keys.last().name, "{keys[-1][0]}")',
                      test)
        TEST.write_text(test, encoding="utf-8")

        if not args.no_commit and new:
            paths = [str(KEYS), str(TEST)] + [str(INTL / f"messages_{lang}.json") for lang in LANGUAGES]
            message = "Catalogues: " + ", ".join(sorted(new)) + " in all seven languages"
            subprocess.run(["git", "-C", str(ROOT), "commit", "--quiet", "--only", "-m", message, "--"] + paths,
                           check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
