#!/usr/bin/env bash
# Loads the bash completion of plexrank into a bash without bash-completion
# and completes words as bash would hand them over: a partial option, the
# files after --history= (split at "=" as bash's default word breaks split
# it, and whole), the thread counts after -j, and directories for the game.
# Usage: completion_test.sh COMPLETION_FILE
set -uo pipefail  # not -e: the completion is run as bash runs it
completion=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/game1" "$work/game2"
touch "$work/league.csv" "$work/league.html"
cd "$work"
# shellcheck source=/dev/null
source "$completion"
status=0

# Completes the words given (the last one the word being completed) and
# checks the replies, sorted and joined by spaces, against `want`.
expect() {
  local want=$1
  shift
  COMP_WORDS=(plexrank "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  _plexrank
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
  if [[ $got != "$want" ]]; then
    echo "completion_test: plexrank $*: got '$got', want '$want'" >&2
    status=1
  fi
}

expect "--breakdown" --br
expect "--help --history --history= --html --html=" --h
expect "--jobs=" --jo
expect "--text --text= --title=" --t
expect "league.csv league.html" --text = lea
expect "--json" --js
expect "--strict" --st
expect "league.csv league.html" --history = lea
expect "league.csv" --html = league.c
expect "--history=league.csv --history=league.html" --history=lea
expect "game1 game2" --json ga
expect "game1 game2" -- ga
# A machine of four processors.
nproc() { echo 4; }
expect "1 2 3 4" -j ""
expect "1 2 3 4" --jobs ""
expect "1 2 3 4" --jobs = ""
expect "--jobs=1 --jobs=2 --jobs=3 --jobs=4" --jobs=
expect "" --breakdown --x
exit $status
