#!/usr/bin/env bash
# Builds the client and starts it (under xvfb-run where no display exists).
#
# By default this is the local demo: a demo service on 127.0.0.1 plays the proxy service (panel, account, plans,
# subscription) and a stand-in core carries the traffic, so everything works with nothing to configure.
# KORVEL_DEMO=0 builds and starts the client itself, which talks to the service named in the build settings.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
./scripts/configure.sh
if [ "${KORVEL_DEMO:-1}" = 0 ]; then
  target=Korvel
  program=build/client/src/Korvel
else
  target=KorvelDemo
  program=build/demo/KorvelDemo
fi
cmake --build build --target "$target"
# The embedded web pages' sandbox refuses to run as root.
if [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$program" "$@"
fi
exec "$program" "$@"
