# Sourced (sh or bash) before Wine runs: Wine makes the names on disk in the
# locale's character set, so in an ASCII one (LANG empty, LC_ALL=C) it cannot
# map the Japanese names at all. A UTF-8 locale the caller chose is kept;
# otherwise ja_JP.UTF-8 where it is generated, else C.UTF-8, which ships
# with libc.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  if locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\{0,1\}8'; then
    LC_ALL=ja_JP.UTF-8
  else
    LC_ALL=C.UTF-8
  fi
  export LC_ALL
fi
