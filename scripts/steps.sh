# Helpers shared by test.sh and build-cost.sh (sourced, not run).
# With QEL_COST_LOG set, every step appends "<step> <user s> <sys s> <wall s>" to that file,
# and a build is split into its compile and its link so that each is timed apart.

step() {
  local name=$1 rc=0 t0 t1
  shift
  if [ -z "${QEL_COST_LOG:-}" ]; then
    "$@"
    return
  fi
  # `times` must run in this shell: its second line is the CPU time of the reaped children.
  # The files are this shell's own: a step may run a script whose steps time themselves.
  local tf="$QEL_COST_LOG.$$"
  times >"$tf.t0"
  t0=$(date +%s.%N)
  "$@" || rc=$?
  t1=$(date +%s.%N)
  times >"$tf.t1"
  awk -v name="$name" -v wall="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" '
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
    step "$name.compile" ninja -C "$dir" -j "$jobs" "${objs[@]}"
  fi
  step "$name.link" cmake --build "$dir" -j "$jobs" ${1:+--target "$@"}
}
