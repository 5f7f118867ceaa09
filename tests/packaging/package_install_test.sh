#!/usr/bin/env bash
# Makes the Debian package of a build tree, unpacks it into a staging root
# and checks what it installed:
# - lintian finds no error in the package;
# - the desktop entry and the AppStream data pass their validators, and both
#   descriptions tell of the clips, the range save, the keyboard and the
#   health overlay;
# - the installed ulocamera answers --help and --version without a display;
# - the installed ulocamera-cli plays a camera of each P2P family against the
#   simulator, which it can only do when it finds its structured-log
#   configuration and its private NESK library under the prefix (nothing of
#   the build tree is beside it).
# usage: package_install_test.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
WORK=$(mktemp -d)
SIM_PID=
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "package_install: $*" >&2
  exit 1
}

# The package, made from what the build tree holds.
(cd "$BUILD" && cpack -G DEB -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log"; fail "cpack failed"; }
DEB=$(ls "$WORK"/pkg/ulocamera_*_*.deb)
dpkg-deb -f "$DEB" Depends | grep -q "libqt5core5a" || fail "the package does not declare its libraries"
lintian --fail-on error "$DEB" >"$WORK/lintian.log" 2>&1 || { cat "$WORK/lintian.log"; fail "lintian reports errors"; }

ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
APP_ID=com.vevodu.ULOCamera
for f in usr/bin/ulocamera usr/bin/ulocamera-cli usr/bin/ulocamera-bridge usr/lib/ulocamera/libnesk.so \
         usr/lib/systemd/user/ulocamera-bridge.service usr/share/man/man1/ulocamera-bridge.1.gz \
         usr/share/ulocamera/log4cplus.properties usr/share/ulocamera/html/scripts/vyaccount.js \
         usr/share/applications/$APP_ID.desktop usr/share/metainfo/$APP_ID.metainfo.xml \
         usr/share/icons/hicolor/48x48/apps/$APP_ID.png usr/share/icons/hicolor/256x256/apps/$APP_ID.png; do
  [ -e "$ROOT/$f" ] || fail "$f is not installed"
done
desktop-file-validate "$ROOT/usr/share/applications/$APP_ID.desktop" || fail "desktop entry"
grep -qx "Icon=$APP_ID" "$ROOT/usr/share/applications/$APP_ID.desktop" || fail "desktop entry names another icon"
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml" >"$WORK/appstream.log" 2>&1 ||
  { cat "$WORK/appstream.log"; fail "AppStream data"; }
# Both descriptions tell of the clips, the range save, the keyboard and the
# health overlay, not only of what the first version did.
for phrase in "clips" "MP4" "start and end" "keyboard" "health overlay"; do
  dpkg-deb -f "$DEB" Description | grep -qi "$phrase" || fail "the package description does not tell of: $phrase"
  grep -qi "$phrase" "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml" ||
    fail "the AppStream description does not tell of: $phrase"
done

NO_DISPLAY=(env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)
"${NO_DISPLAY[@]}" "$ROOT/usr/bin/ulocamera" --version | grep -Eqx "ULOCamera [0-9]+\.[0-9]+\.[0-9]+" ||
  fail "ulocamera --version"
"${NO_DISPLAY[@]}" "$ROOT/usr/bin/ulocamera" --help | grep -q "^usage: ulocamera" || fail "ulocamera --help"

# The simulator of the build tree, with the clips every test shares.
mkdir -p "$WORK/sim" "$BUILD/test-state/sim-clips" "$WORK/run"
ln -s "$BUILD/test-state/sim-clips" "$WORK/sim/clips"
ULOCAMERA_SIM_EXIT_WITH_PARENT=1 "$BUILD/bin/ulocamera-sim" --state-dir "$WORK/sim" >"$WORK/sim.out" 2>"$WORK/sim.log" &
SIM_PID=$!
for _ in $(seq 1 600); do
  grep -q "^ulocamera-sim ready" "$WORK/sim.out" && break
  kill -0 "$SIM_PID" 2>/dev/null || { cat "$WORK/sim.log"; fail "the simulator exited"; }
  sleep 0.1
done
grep -q "^ulocamera-sim ready" "$WORK/sim.out" || fail "the simulator did not get ready"
CONTROL=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["control_url"])' "$WORK/sim/sim.json")
curl -sf -X POST "$CONTROL/control/session" -d '{}' >"$WORK/run/session.json" || fail "no session from the simulator"

# Front door (ThroughTek library) and Back yard (NESK library).
FRONT_DOOR=1045823301
BACK_YARD=1045823307
(cd "$WORK/run" && "${NO_DISPLAY[@]}" --unset=ULOCAMERA_NESK_LIBRARY --unset=LD_LIBRARY_PATH \
   "$ROOT/usr/bin/ulocamera-cli" --deployment "$WORK/sim/deployment.json" --session session.json \
   --play "$FRONT_DOOR,$BACK_YARD" --seconds 2 >"$WORK/cli.out" 2>"$WORK/cli.err") ||
  { cat "$WORK/cli.out" "$WORK/cli.err"; fail "ulocamera-cli failed"; }
for did in $FRONT_DOOR $BACK_YARD; do
  grep -Eq "^  $did  states=.*  frames=[1-9]" "$WORK/cli.out" || { cat "$WORK/cli.out"; fail "camera $did did not play"; }
done
# The structured log follows the installed configuration.
grep -q "init log4cplus success" "$WORK/run/ulocamera.log" || fail "the installed log4cplus.properties was not read"
grep -v "running with root privileges" "$WORK/lintian.log" || true
grep -A3 "^results:" "$WORK/cli.out"
echo "package_install: $(basename "$DEB") installs and runs"
