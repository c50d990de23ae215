#!/usr/bin/env bash
# Runs the charts' real-X test under Xvfb with openbox.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$ROOT/scripts/xsession.sh"
trap stop_x_session EXIT
start_x_session
QT_QPA_PLATFORM=xcb "$@"
