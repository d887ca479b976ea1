#!/bin/sh
# Runs a Windows program under Wine, the way the cross build's tests need it.
# With WINEPREFIX set (scripts/windows-tests.sh sets one per test run) the
# program runs there; without it, in a throwaway prefix made for this call.
. "$(dirname "$0")/wine-locale.sh"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win32

if [ -n "$WINEPREFIX" ]; then
  exec wine "$@"
fi

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/nepri-wine.XXXXXX") || exit 1
export WINEPREFIX
wineboot -i >/dev/null 2>&1
wine "$@"
status=$?
wineserver -k 2>/dev/null
wineserver -w
rm -rf "$WINEPREFIX"
exit $status
