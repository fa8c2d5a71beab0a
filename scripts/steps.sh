# Helpers shared by test.sh and build-cost.sh (sourced, not run).
# With QEL_COST_LOG set, every step appends "<step> <user s> <sys s> <wall s>" to that file,
# and a build is split into its compile and its link so that each is timed apart. A step
# of a background job (below) is logged as "<step>&": its wall time overlaps the others'.

step() {
  local name=$1 rc=0 t0 t1
  shift
  if [ -z "${QEL_COST_LOG:-}" ]; then
    "$@"
    return
  fi
  # `times` must run in this shell: its second line is the CPU time of the reaped children.
  # The files are this shell's own: a step may run a script whose steps time themselves,
  # and a background job's steps run beside this shell's.
  local tf="$QEL_COST_LOG.$BASHPID"
  times >"$tf.t0"
  t0=$(date +%s.%N)
  "$@" || rc=$?
  t1=$(date +%s.%N)
  times >"$tf.t1"
  awk -v name="$name${_step_beside:-}" -v wall="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" '
    function secs(t, p) { split(t, p, /[ms]/); return p[1] * 60 + p[2] }
    FNR == 2 { u[FILENAME] = secs($1); s[FILENAME] = secs($2) }
    END { printf "%s %.1f %.1f %.1f\n", name, u[ARGV[2]] - u[ARGV[1]], s[ARGV[2]] - s[ARGV[1]], wall }
  ' "$tf.t0" "$tf.t1" >>"$QEL_COST_LOG"
  rm -f "$tf.t0" "$tf.t1"
  return $rc
}

# build <build dir> <step name> [ninja target...]
build() {
  local dir=$1 name=$2
  shift 2
  if [ -n "${QEL_COST_LOG:-}" ]; then
    local objs
    # The objects the named targets need (every object without targets).
    if [ $# -gt 0 ]; then
      mapfile -t objs < <(ninja -C "$dir" -t inputs "$@" | grep -E '\.(o|pch|gch)$')
    else
      mapfile -t objs < <(ninja -C "$dir" -t targets all | sed -n 's/^\(.*\.\(o\|pch\|gch\)\): .*/\1/p')
    fi
    step "$name.compile" ninja -C "$dir" -j "$jobs" "${objs[@]}" || return
  fi
  step "$name.link" cmake --build "$dir" -j "$jobs" ${1:+--target "$@"}
}

# background <name> <log> <command...>: runs the command (a function too) beside the
# following steps, at the lowest priority, its output in the log; `joined <name>` waits
# for it, shows the log if it failed and returns its status (`awaited <name>` only waits).
# Its steps time themselves.
# The job is held until joined, so that the shell reaps its CPU there, outside any step:
# otherwise it would count again in whichever step ran when it ended.
declare -A _bg_pid=() _bg_log=()
background() {
  local name=$1 log=$2
  shift 2
  rm -f "$log.status"
  (
    renice -n 19 -p "$BASHPID" >/dev/null || true
    _step_beside='&'
    rc=0
    "$@" >"$log" 2>&1 </dev/null || rc=$?
    echo "$rc" >"$log.status"
    while [ -e "$log.status" ]; do sleep 0.2; done
  ) &
  _bg_pid[$name]=$!
  _bg_log[$name]=$log
  trap stop_background EXIT
}

# Waits for the job without reaping it (to time the wait as a step of its own). The job
# has the processors to itself from now on: it gets this shell's priority back, where
# that is allowed (on a shared machine others would otherwise starve it).
awaited() {
  local pid=${_bg_pid[$1]} log=${_bg_log[$1]}
  # shellcheck disable=SC2046 # one process id a word
  renice -n "$(nice)" -p "$pid" $(_descendants "$pid") >/dev/null 2>&1 || true
  while [ ! -s "$log.status" ] && kill -0 "$pid" 2>/dev/null; do sleep 1; done
}

joined() {
  local name=$1 pid=${_bg_pid[$1]} log=${_bg_log[$1]} rc=1
  awaited "$name"
  [ -s "$log.status" ] && rc=$(cat "$log.status")
  rm -f "$log.status"
  wait "$pid" || true
  unset "_bg_pid[$name]"
  if [ "$rc" -ne 0 ]; then
    # A build's log: from its first failure, without ninja's progress lines before it.
    if grep -q '^FAILED: ' "$log"; then sed -n '/^FAILED: /,$p' "$log"; else cat "$log"; fi
    echo "$name failed (exit status $rc; its whole output is in $log)."
  fi
  return "$rc"
}

# A job still running when the script ends (a failed step stopped it) is ended with
# everything it started.
stop_background() {
  local pid
  for pid in "${_bg_pid[@]}"; do
    kill -TERM $(_descendants "$pid") "$pid" 2>/dev/null || true
  done
}
_descendants() {
  local c
  for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$c"
    _descendants "$c"
  done
}
