#!/usr/bin/env python3
"""Checks that the client's libraries depend only downward.

Every folder under client/src with a korvel_add_library() is a library. LAYERS below ranks them; a library may
declare (DEPENDS/PRIVATE) only libraries of a lower rank, and a file of a library may include only headers of
its own library or of a library it declares, directly or through them. Every source and header of a library opens
its code in the library's namespace (see namespace_of). Exits non-zero and lists every breach.
"""

import pathlib
import re
import sys

# Bottom to top; libraries on one line share a rank and may not use each other.
LAYERS = [
    ["base"],
    ["enum"],
    ["async"],
    ["util"],
    ["material"],
    ["models"],
    ["profile"],
    ["storage", "database", "l10n"],
    ["panel"],
    ["vyre_api"],
    ["core"],
    ["platform"],
    ["state"],
    ["providers"],
    ["actions"],
    ["manager"],
    ["app"],
    ["ui"],
    ["navigation", "richtext"],
    ["widgets"],
    # the screens, between the shared components and the shell that routes to them
    ["screen"],
    ["account", "commerce", "support", "settings"],
    # the web views and the script editor, loaded as modules by the executables
    ["webview", "code_editor"],
    ["dashboard"],
    ["home"],
    ["shell"],
]

# The vocabulary every file uses unqualified lives in korvel itself; every other library in korvel::<name>.
VOCABULARY = {"base", "enum", "async", "util", "models"}
# Libraries whose namespace is their parent folder's name rather than their own.
NAMESPACE = {"vyre_api": "korvel::plugins"}

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "client" / "src"
RANK = {name: rank for rank, names in enumerate(LAYERS) for name in names}


def libraries():
    """name -> (folder relative to client/src, declared Korvel dependencies)."""
    found = {}
    for lists in sorted(SRC.rglob("CMakeLists.txt")):
        text = re.sub(r"#[^\n]*", "", lists.read_text())
        for call in re.finditer(r"korvel_add_library\s*\((.*?)\)", text, re.S):
            words = call.group(1).split()
            name = words[words.index("NAME") + 1]
            deps = {w.split("::", 1)[1] for w in words if w.startswith("Korvel::")}
            found[name] = (lists.parent.relative_to(SRC).as_posix(), deps)
    return found


def namespace_of(name):
    if name in VOCABULARY:
        return "korvel"
    return NAMESPACE.get(name, f"korvel::{name}")


def code_only(text):
    """The text without comments, literals and preprocessor lines, so that braces can be counted."""
    literal = r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\''
    text = re.sub(literal, lambda m: '""' if m.group(0).startswith(("R", '"')) else " ", text, flags=re.S)
    return re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", "", text, flags=re.M)


FORWARD = re.compile(
    r"(?:template\s*<[^>]*>\s*)?(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+\w+(?:\s*:\s*[\w:]+)?\s*;"
)


def top_namespaces(text):
    """(name, only forward declarations) for each namespace block opened outside any other; "" is anonymous.

    extern "C" blocks are skipped: they hold what must have C linkage."""
    code = code_only(text)
    found = []
    depth = 0
    opened = None
    for token in re.finditer(r'\bnamespace\s+([\w:]*)\s*\{|\bextern\s*""\s*\{|[{}]', code):
        if token.group(0) == "}":
            depth -= 1
            if depth == 0 and opened:
                name, start = opened
                body = re.sub(r"\bnamespace\s+\w+\s*\{|\}", "", code[start : token.start()])
                found.append((name, not FORWARD.sub("", body).strip()))
                opened = None
            continue
        if depth == 0 and token.group(0).startswith("namespace"):
            opened = (token.group(1), token.end())
        depth += 1
    return found


def namespace_breaches(libs, owner):
    """Files whose code is outside their library's namespace: forward declarations of another library's classes
    and specialisations in std are the only blocks allowed elsewhere."""
    others = {namespace_of(name) for name in libs} - {"korvel"}
    errors = []
    for name, (folder, _) in sorted(libs.items()):
        expected = namespace_of(name)
        for source in sorted((SRC / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp", ".c") or owner(source.relative_to(SRC).as_posix()) != name:
                continue
            for opened, forward_only in top_namespaces(source.read_text(errors="replace")):
                inside = opened == expected or opened.startswith(expected + "::")
                # korvel::detail is korvel's; korvel::state inside a vocabulary file is another library's
                if inside and expected == "korvel":
                    inside = not any(opened == other or opened.startswith(other + "::") for other in others)
                if inside or forward_only or opened == "std" or opened.startswith("std::"):
                    continue
                where = source.relative_to(ROOT).as_posix()
                errors.append(f"{where}: namespace {opened or '(anonymous)'}, expected {expected}")
                break
    return errors


def main():
    libs = libraries()
    errors = []
    for name in libs:
        if name not in RANK:
            errors.append(f"library {name} has no layer: add it to LAYERS in scripts/check-layers.py")
    if errors:
        print("\n".join(errors))
        return 1

    for name, (_, deps) in libs.items():
        for dep in sorted(deps):
            if dep not in libs:
                continue  # test doubles and third-party code built here (quickjs)
            if RANK[dep] >= RANK[name]:
                errors.append(f"{name} declares {dep}, which is not below it")

    closure = {}

    def reach(name):
        if name not in closure:
            closure[name] = set()
            for dep in libs[name][1]:
                if dep in libs:
                    closure[name] |= {dep} | reach(dep)
        return closure[name]

    folders = sorted(((folder, name) for name, (folder, _) in libs.items()), key=lambda f: -len(f[0]))

    def owner(path):
        for folder, name in folders:
            if path == folder or path.startswith(folder + "/"):
                return name
        return None

    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    for name, (folder, _) in sorted(libs.items()):
        allowed = {name} | reach(name)
        for source in sorted((SRC / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp", ".c") or owner(source.relative_to(SRC).as_posix()) != name:
                continue
            for target in include.findall(source.read_text(errors="replace")):
                used = owner(target.rsplit("/", 1)[0]) if "/" in target else None
                if used and used not in allowed:
                    where = source.relative_to(ROOT).as_posix()
                    why = "a layer up" if RANK[used] >= RANK[name] else "not declared in its CMakeLists.txt"
                    errors.append(f"{where}: includes {target} of {used}, {why}")

    errors += namespace_breaches(libs, owner)

    if errors:
        print("\n".join(errors))
        print(f"check-layers: {len(errors)} breach(es)")
        return 1
    print(f"check-layers: {len(libs)} libraries, every dependency points down, every file in its namespace")
    return 0


if __name__ == "__main__":
    sys.exit(main())
