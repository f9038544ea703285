#!/usr/bin/env python3
"""Checks that the client's libraries depend only downward.

Every folder under client/src with a korvel_add_library() is a library. LAYERS below ranks them; a library may
declare (DEPENDS/PRIVATE) only libraries of a lower rank, and a file of a library may include only headers of
its own library or of a library it declares, directly or through them. Exits non-zero and lists every breach.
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
    ["manager"],
    ["actions"],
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

    if errors:
        print("\n".join(errors))
        print(f"check-layers: {len(errors)} breach(es)")
        return 1
    print(f"check-layers: {len(libs)} libraries, every dependency points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
