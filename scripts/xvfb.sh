# shellcheck shell=bash
# Sourced by the scripts that drive a real window: start_xvfb DIR starts Xvfb on a display
# number it picks itself, keeps its log in DIR, sets xvfb_pid and exports DISPLAY. The function
# lives with the other desktop helpers of the tests.
# shellcheck source=tests/lib/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/lib/desktop.sh"
