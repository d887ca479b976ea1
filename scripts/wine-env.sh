# Sourced (sh or bash) by every script that runs Wine, so that all of them
# run it the same way: a 32-bit prefix (the program is 32-bit), no debug
# channels and no Mono or Gecko install prompt unless the caller asks, and
# a UTF-8 locale. The caller sets WINEPREFIX, then:
#   wine_boot   makes the prefix (or brings it up to date), quietly
#   wine_end    ends the prefix's wineserver and waits until it is gone:
#               only then is user.reg written, and nothing holds the folder
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Wine makes the names on disk in the locale's character set, so in an
# ASCII one (LANG empty, LC_ALL=C) it cannot map the Japanese names at all.
# A UTF-8 locale the caller chose is kept; otherwise ja_JP.UTF-8 where it is
# generated, else C.UTF-8, which ships with libc.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  if locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\{0,1\}8'; then
    LC_ALL=ja_JP.UTF-8
  else
    LC_ALL=C.UTF-8
  fi
  export LC_ALL
fi

wine_boot() {
  wineboot -i >/dev/null 2>&1
}

wine_end() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
