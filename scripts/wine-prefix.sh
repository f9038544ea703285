# Sourced by the scripts that run Windows programs under wine: a fresh prefix of this run, removed with its server
# at exit, Windows 10 as the version, and a server that stays up.
WINEPREFIX=$(mktemp -d /tmp/korvel-wine.XXXXXX)
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
korvel_wine_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap korvel_wine_cleanup EXIT
wine wineboot --init >/dev/null 2>&1
# Services cannot be started before the prefix has settled.
wineserver -w
wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
wineserver -w
# The server otherwise ends, with every service, a few seconds after the last ordinary program. The system
# services start again here, away from the output pipes of the runs.
wineserver -p
wine wineboot >/dev/null 2>&1
