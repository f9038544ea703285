#!/usr/bin/env bash
# Writes cmake/startup_symbols.txt: the client's functions that run from the start through a sign-in to 2,000
# proxies until the hidden window is idle (korvel_demo_probe idle, counted by callgrind). lld lays them out together,
# so a start touches fewer pages of the executable. Run it after large changes to that path: a stale list still
# links, only less of the start-up code sits together.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "order-startup-code: needs valgrind" >&2; exit 1; }
cmake --build build --target korvel_demo_probe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd build/bench && QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} valgrind --tool=callgrind --demangle=no \
  --dump-line=no --compress-strings=no --callgrind-out-file="$work/profile" ./korvel_demo_probe idle 2000 \
  >"$work/log" 2>&1) || { tail -20 "$work/log" >&2; exit 1; }
python3 - "$work/profile" >cmake/startup_symbols.txt <<'PY'
import re
import sys

# fn= lines name the functions that ran, under the ob= line of the object that holds them; a trailing 'N marks a
# recursion depth. Sorted, so a new list differs from the last by the functions that changed.
names = set()
executable = False
with open(sys.argv[1], errors="replace") as profile:
    for line in profile:
        if line.startswith("ob="):
            executable = line.rstrip().endswith("/korvel_demo_probe")
        elif executable and line.startswith("fn="):
            name = re.sub(r"'\d+$", "", line[3:].strip())
            if re.match(r"^[A-Za-z_.$][\w.$]*$", name):
                names.add(name)
sys.stdout.write("".join(n + "\n" for n in sorted(names)))
PY
wc -l cmake/startup_symbols.txt
