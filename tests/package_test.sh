#!/usr/bin/env bash
# Builds the .deb, installs it on this machine, checks what it installed and
# runs both programs from /usr/bin, then removes it again.
# Needs root or sudo; leaves a cvplot installed by someone else alone.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
source "$ROOT/scripts/xsession.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)

if dpkg-query -W -f='${Status}' cvplot 2>/dev/null | grep -q "install ok installed"; then
  echo "SKIP: a cvplot package is installed already; not replacing it"
  exit 0
fi
DEB=$("$ROOT/scripts/package" | tail -n 1)
PYDEB=$(ls "$(dirname "$DEB")"/python3-cvplot_*.deb 2>/dev/null || true)
echo "package: $(basename "$DEB") ${PYDEB:+$(basename "$PYDEB")}"
# Debian's own checks: no error and no warning.
for d in "$DEB" $PYDEB; do
  lintian --fail-on error,warning "$d" 2> >(grep -v "root privileges" >&2) ||
    fail "lintian finds errors or warnings in $(basename "$d")"
done
# Whole outputs first: grep -q stopping early would break dpkg-deb's pipe.
contents=$(dpkg-deb -c "$DEB")
grep -q "./usr/share/doc/cvplot/copyright" <<<"$contents" || fail "no copyright file"
grep -q "./usr/share/doc/cvplot/changelog.gz" <<<"$contents" || fail "no changelog"
maintainer=$(dpkg-deb -f "$DEB" Maintainer)
[[ "$maintainer" != *localhost* ]] || fail "maintainer on localhost: $maintainer"
depends=$(dpkg-deb -f "$DEB" Depends)
grep -q "fonts-ipafont-gothic" <<<"$depends" || fail "Depends lacks the fonts"
grep -q "libqt6widgets6" <<<"$depends" || fail "Depends lacks the Qt libraries"

cleanup() {
  stop_x_session
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq cvplot python3-cvplot >/dev/null 2>&1 || true
}
trap cleanup EXIT
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$DEB" $PYDEB >/dev/null

for f in /usr/bin/cvplot /usr/bin/cvsweep /usr/share/applications/org.cvplot.cvplot.desktop \
  /usr/share/metainfo/org.cvplot.cvplot.metainfo.xml \
  /usr/share/icons/hicolor/32x32/apps/org.cvplot.cvplot.png \
  /usr/share/icons/hicolor/scalable/apps/org.cvplot.cvplot.svg \
  /usr/share/mime/packages/org.cvplot.cvplot.xml \
  /usr/share/man/man1/cvplot.1.gz /usr/share/man/man1/cvsweep.1.gz \
  /usr/share/cvplot/translations/cvplot_ja.qm; do
  [ -e "$f" ] || [ -e "${f%.gz}" ] || fail "not installed: $f"
done
hints=$(desktop-file-validate /usr/share/applications/org.cvplot.cvplot.desktop 2>&1)
[ -z "$hints" ] || fail "the desktop entry is not clean: $hints"
appstreamcli validate --no-net /usr/share/metainfo/org.cvplot.cvplot.metainfo.xml >/dev/null ||
  fail "metainfo does not validate"

[ "$(/usr/bin/cvsweep)" = "$("$BUILD_DIR/cli/cvsweep")" ] || fail "installed cvsweep differs"
[ "$(/usr/bin/cvsweep --json -1e17 10 0 1e-6)" = "$("$BUILD_DIR/cli/cvsweep" --json -1e17 10 0 1e-6)" ] ||
  fail "installed cvsweep --json differs"

start_x_session
/usr/bin/cvplot &
APP=$!
WIN=$(wait_for_window Form1) || fail "installed cvplot shows no window"
xprop -id "$WIN" WM_CLASS | grep -q '"cvplot"' || fail "WM_CLASS is $(xprop -id "$WIN" WM_CLASS)"
kill "$APP"
# A file on the command line, as the desktop entry's %F passes it, opens the workbench.
printf 'V (V)\tC (pF)\n-1\t3\n0\t4\n0.5\t5\n' >"$XSESSION_DIR/m.txt"
/usr/bin/cvplot "$XSESSION_DIR/m.txt" &
APP=$!
wait_for_window "Measured data" >/dev/null || fail "installed cvplot FILE shows no workbench"
kill "$APP"
# In Japanese, from the installed translation.
env LANG=ja_JP.UTF-8 /usr/bin/cvplot "$XSESSION_DIR/m.txt" &
APP=$!
wait_for_window "測定データ" >/dev/null || fail "installed cvplot shows no Japanese workbench under LANG=ja_JP.UTF-8"
kill "$APP"
if [ -n "$PYDEB" ]; then
  # The installed module, away from the build tree.
  fixture=$(mktemp)
  printf 'Area (mm2): 1\nV (V)\tC (pF)\n-2\t3\n-1\t3.5\n0\t4.2\n0.3\t4.6\n' >"$fixture"
  out=$(cd / && env -u PYTHONPATH /usr/bin/python3 -c "import cvplot; print(cvplot.fit(cvplot.read('$fixture')[0], epsr=10))") ||
    fail "the installed Python module does not work"
  rm -f "$fixture"
  [[ "$out" == "<cvplot.FitResult N="* ]] || fail "python3-cvplot printed: $out"
fi
echo "installed package works"
