#!/bin/sh
# Every C and C++ file of the project's own is written as .clang-format says.
# The formatter's output differs between its major versions, so the check
# runs the one CONTRIBUTING.md names and refuses another.
root=$1
cd "$root" || exit 2
major=14
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is not installed (make setup installs it)"
  exit 1
fi
version=$(clang-format --version)
case "$version" in
  *"version $major."*) ;;
  *) echo "the formatter is $version; the tree is formatted with clang-format $major"; exit 1 ;;
esac
# As many formatters at once as JOBS says (make passes its own), else one per
# core: the check runs beside the other tests of the suite.
case "${JOBS:-}" in
  ''|*[!0-9]*|0) jobs=$(nproc 2>/dev/null || echo 2) ;;
  *) jobs=$JOBS ;;
esac
# The files are shared out in as many runs as there are jobs: a start of the
# formatter costs more than most files (with two jobs the check took 17.4
# and 17.8 CPU s in runs of 20 files, 12.5 and 12.2 in two runs).
files() {
  find base platform core series data engine pine script agent app tests bench \
    \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) -type f -print0
}
count=$(files | tr -dc '\0' | wc -c)
per_run=$(( (count + jobs - 1) / jobs ))
[ "$per_run" -gt 0 ] || per_run=1
# Each file that would change is named (one line each, whole, whichever
# of the parallel runs finds it); the check then fails.
out=$(files |
      xargs -0 -P "$jobs" -n "$per_run" sh -c 'r=$(clang-format --dry-run --Werror "$@" 2>&1 |
        sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u)
        [ -z "$r" ] || printf "%s\n" "$r"' sh |
      sort)
if [ -n "$out" ]; then
  printf '%s\n' "$out" | sed 's/^/not formatted: /'
  echo "format them with: clang-format -i <file> (clang-format $major)"
  exit 1
fi
echo "every file is formatted"
