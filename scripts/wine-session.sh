# Sourced by the scripts that run the Windows programs: a throwaway Wine
# prefix under $1 with one persistent wineserver, on an Xvfb display of its
# own, and a trap on EXIT that ends both and removes the folder.
#   . scripts/wine-session.sh WORKDIR
wine_session_work=$1
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
export WINEPREFIX="$wine_session_work/prefix"
wine_session_xvfb=
wine_session_end() {
  wine_end
  if [ -n "$wine_session_xvfb" ]; then
    kill "$wine_session_xvfb" 2>/dev/null || true
    wait "$wine_session_xvfb" 2>/dev/null || true
  fi
  rm -rf "$wine_session_work"
}
trap wine_session_end EXIT

# Whichever display number is free.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$wine_session_work/display" \
  >/dev/null 2>&1 &
wine_session_xvfb=$!
for _ in $(seq 100); do [ -s "$wine_session_work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$wine_session_work/display")"

# The server and its services start here, so that no later program's
# output pipe is held open by them.
mkdir -p "$WINEPREFIX"
wineserver -p
wine_boot
# Without a window manager Wine waits two seconds for one on every hidden
# window; unmanaged windows need none.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
