# The timing helpers of run.sh and compile.sh (sourced, not run).

# cpu_time OUTFILE COMMAND...: runs the command once with its output in
# OUTFILE and prints the CPU seconds (user + system) it took.
cpu_time() {
  local out=$1 t
  shift
  t=$( { TIMEFORMAT='%3U %3S'; time "$@" >"$out" 2>&1; } 2>&1 )
  awk -v t="$t" 'BEGIN { split(t, p, " "); printf "%.3f", p[1] + p[2] }'
}
