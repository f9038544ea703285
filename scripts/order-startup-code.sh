#!/usr/bin/env bash
# Writes cmake/startup_symbols.txt: the client's functions that run from the start through a sign-in to 2,000
# proxies until the hidden window is idle (korvel_demo_probe idle, counted by callgrind, then by page faults). lld
# lays them out together, so a start touches fewer pages of the executable. Run it after large changes to that path:
# a stale list still links, only less of the start-up code sits together. The compiler names some functions by
# what it inlined into them, which differs between configurations, so the list is taken from build/, the one the run,
# test and benchmark commands share: a function the list misses costs the resident set up to 64 KB, as the kernel
# maps the pages around each fault (a list taken from a developer's build left 3.7 MB more of the code resident).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "order-startup-code: needs valgrind" >&2; exit 1; }
cmake --build build --target korvel_demo_probe
# On the display the benchmarks paint on when there is one: the start draws through other code there.
platform=${QT_QPA_PLATFORM:-$([ -n "${DISPLAY:-}" ] && echo xcb || echo offscreen)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd build/bench && QT_QPA_PLATFORM=$platform valgrind --tool=callgrind --demangle=no \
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
# Under callgrind the run is slow enough to take some paths of its own (a timer that fires first, a page hidden
# before it paints). When perf is there, plain runs add the functions whose first call still faults in a page of
# the executable, rounds while new ones turn up (each round's new functions move others off their pages).
if command -v perf >/dev/null; then
  # The faults come in on standard input, so the program is a file.
  cat >"$work/faults.py" <<'PY'
import re
import sys

# Each line: pid, the faulting address with its symbol and object, the instruction's with its. A fault where both
# are the same address in the probe is the first run of a function on its page; the probe's first process only
# (the demo service runs in a child).
listed = set(open(sys.argv[1]).read().split())
first = None
found = set()
for line in sys.stdin:
    m = re.match(r"\s*(\d+)\s+([0-9a-f]+) (\S+) \((\S+)\)\s+([0-9a-f]+) (\S+) \((\S+)\)", line)
    if not m:
        continue
    pid, addr, name, dso, ip = m.group(1), m.group(2), m.group(3), m.group(4), m.group(5)
    first = first or pid
    if pid == first and addr == ip and dso.endswith("/korvel_demo_probe") and name not in listed:
        if re.match(r"^[A-Za-z_.$][\w.$]*$", name) and name not in ("_start", "_init", "_fini"):
            found.add(name)
sys.stdout.write("".join(n + "\n" for n in sorted(found)))
PY
  for round in 1 2 3 4 5 6; do
    cmake --build build --target korvel_demo_probe
    (cd build/bench && QT_QPA_PLATFORM=$platform perf record -q -e page-faults -c 1 -d \
      -o "$work/faults" ./korvel_demo_probe idle 2000 >"$work/log" 2>&1) || { tail -20 "$work/log" >&2; exit 1; }
    perf script -i "$work/faults" -F pid,ip,sym,addr,dso --no-demangle 2>/dev/null \
      | python3 "$work/faults.py" cmake/startup_symbols.txt >"$work/more"
    [ -s "$work/more" ] || break
    sort -u cmake/startup_symbols.txt "$work/more" -o cmake/startup_symbols.txt
  done
fi
wc -l cmake/startup_symbols.txt
