# Sourced by the scripts that run the programs: every step runs on a private XDG_RUNTIME_DIR and
# XDG_DATA_HOME, never on the user's own bench or records, and the folders go at the end with
# whatever else was put in remove_at_exit. check_own_bench_untouched fails the script if a step
# made the user's bench folder after all. A script that sets last_words to a command has it run
# after that, given the script's exit status.
removed_at_exit=()
remove_at_exit() {
  removed_at_exit+=("$@")
}
trap 'exit_status=$?; rm -rf "${removed_at_exit[@]}"; ${last_words:-:} "$exit_status"' EXIT

if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  own_bench_folder="$XDG_RUNTIME_DIR/trimbench"
else
  own_bench_folder="/tmp/trimbench-$(id -u)"
fi
own_bench_folder_was_there=$([ -e "$own_bench_folder" ] && echo yes || echo no)
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/trimbench-runtime.XXXXXX")
export XDG_RUNTIME_DIR
remove_at_exit "$XDG_RUNTIME_DIR"
# The calibration records, and the font cache that the certificate's drawing keeps, likewise.
XDG_DATA_HOME=$(mktemp -d "${TMPDIR:-/tmp}/trimbench-data.XXXXXX")
XDG_CACHE_HOME=$(mktemp -d "${TMPDIR:-/tmp}/trimbench-cache.XXXXXX")
export XDG_DATA_HOME XDG_CACHE_HOME
remove_at_exit "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

check_own_bench_untouched() {
  if [ "$own_bench_folder_was_there" = no ] && [ -e "$own_bench_folder" ]; then
    echo "FAILED: a step made the user's own bench folder $own_bench_folder" >&2
    exit 1
  fi
}
