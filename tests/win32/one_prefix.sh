# Sourced by the scripts that compare the two programs on one prefix: skips
# (77) without the Linux program's probe, else makes a throwaway prefix of
# its own under $work, removed on exit with its wineserver ended (user.reg
# is written only once that server ends).
#   . one_prefix.sh LINUX_PROBE
if [ ! -x "$1" ]; then
  echo "no Linux probe at $1 (build the Linux tree first)"
  exit 77
fi

. "$(dirname "$0")/../../scripts/wine-env.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/nepri-both.XXXXXX") || exit 1
export WINEPREFIX="$work/prefix"
trap 'wine_end; rm -rf "$work"' EXIT

wine_boot || exit 1
