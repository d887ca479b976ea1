#!/bin/sh
# Runs a Windows program under Wine, the way the cross build's tests need it.
# With WINEPREFIX set (scripts/windows-tests.sh sets one per test run) the
# program runs there; without it, in a throwaway prefix made for this call.
. "$(dirname "$0")/wine-env.sh"

if [ -n "${WINEPREFIX:-}" ]; then
  exec wine "$@"
fi

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/nepri-wine.XXXXXX") || exit 1
export WINEPREFIX
wine_boot
wine "$@"
status=$?
wine_end
rm -rf "$WINEPREFIX"
exit $status
