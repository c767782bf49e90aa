#!/usr/bin/env bash
# The whole job with the real program under an Xvfb and a D-Bus session of
# their own, driven through the accessibility bus (journey.py). Exit 77
# (skipped) when the X server, D-Bus or the accessibility bridge is missing.
#   run_journey.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir="$1"
bin_dir="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in xvfb-run dbus-run-session /usr/libexec/at-spi-bus-launcher import; do
  command -v "$tool" >/dev/null || { echo "journey: $tool is missing"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "journey: python3-pyatspi is missing"; exit 77; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/corvane-journey.XXXXXX")"
status=0
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  /usr/bin/python3 "$1/journey.py" "$2" "$3" "$4"
  status=$?
  kill "$launcher" 2>/dev/null
  exit "$status"' journey "$here" "$source_dir" "$bin_dir" "$scratch" || status=$?

if [ "$status" -eq 0 ]; then
  # Nothing of the phone may be mounted inside the scratch folder any more.
  if grep -qF "$scratch" /proc/self/mountinfo; then
    echo "journey: a mount is left inside $scratch"
    exit 1
  fi
  rm -rf --one-file-system "$scratch"
else
  echo "journey: failed; the screen, the accessibility tree and the program's log are in $scratch"
fi
exit "$status"
