#!/usr/bin/env bash
# Runs a Windows program under Wine in the Windows build's own prefix, quietly
# and without a display unless SKYREEF_WINE_DISPLAY names one.
# SKYREEF_WINEPREFIX chooses another prefix.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${SKYREEF_WINEPREFIX:-$here/build-windows/wineprefix}"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
# A display only for the programs that show a window (SKYREEF_WINE_DISPLAY).
export DISPLAY="${SKYREEF_WINE_DISPLAY:-}"
wine=/usr/bin/wine
[ -x "$wine" ] || wine=/usr/lib/wine/wine64
exec "$wine" "$@"
