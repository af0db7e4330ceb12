# Sourced by the scripts that drive a real window: start_xvfb DIR starts Xvfb on a display
# number it picks itself, keeps its log in DIR, sets xvfb_pid (for the caller's clean-up) and
# exports DISPLAY.
start_xvfb() {
  local dir=$1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $dir/display ]] && break; sleep 0.1; done
  [[ -s $dir/display ]] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
  export DISPLAY=":$(cat "$dir/display")"
}
