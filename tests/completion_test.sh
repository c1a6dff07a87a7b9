#!/usr/bin/env bash
# Completes command lines in a real interactive bash, zsh or fish with
# plexrank's completion loaded, as a user's Tab there would: bash and zsh
# run on a terminal (script(1)), each line typed with a key bound to insert
# every completion of the word before the cursor and then run as a command,
# plexrank being a function that prints its arguments; fish lists its
# completions of a line itself (complete -C). So each shell splits the
# words its own way (bash at the "=" of --jobs=4, as its COMP_WORDBREAKS
# says, and also without "=" there).
# Usage: completion_test.sh bash|zsh|fish COMPLETIONS_DIR
# Exits 77 (skipped) when that shell, or script(1) for a terminal, is missing.
set -uo pipefail
shell=$1
completions=$(cd "$2" && pwd)
command -v "$shell" >/dev/null || { echo "completion_test: no $shell here" >&2; exit 77; }
if [[ $shell != fish ]] && ! command -v script >/dev/null; then
  echo "completion_test: script(1) is missing (util-linux)" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/game1" "$work/game2"
touch "$work/league.csv" "$work/league.html"
cd "$work" || exit 1

# Each case: the words typed after "plexrank ", then the command line each
# completion leaves, for bash, bash without "=" in COMP_WORDBREAKS, zsh and
# fish ("-" where that shell's own rules are not plexrank's to choose: zsh
# and fish know no abbreviated options). A machine of four processors.
cases=(
  "--br|--breakdown|--breakdown|--breakdown|--breakdown"
  "--h|--help --history --history= --html --html=|--help --history --history= --html --html=|--help --history --html|--help --history --html"
  "--q|--quiet|--quiet|--quiet|--quiet"
  "--t|--text --text= --title=|--text --text= --title=|--text --title|--text --title"
  "--st|--strict|--strict|--strict|--strict"
  "-|-- --breakdown --help --history --history= --html --html= --jobs= --json --json= --quiet --strict --text --text= --title= --version -V -h -j -q|-- --breakdown --help --history --history= --html --html= --jobs= --json --json= --quiet --strict --text --text= --title= --version -V -h -j -q|--breakdown --help --history --html --jobs --json --quiet --strict --text --title --version -h -j -q -V|-h -j -q -V --breakdown --help --history --html --jobs --json --quiet --strict --text --title --version"
  "--jobs=|--jobs=1 2 3 4|--jobs=1 --jobs=2 --jobs=3 --jobs=4|--jobs=1 --jobs=2 --jobs=3 --jobs=4|--jobs=1 --jobs=2 --jobs=3 --jobs=4"
  "--jo=3|--jo=3|--jo=3|-|-"
  "-j |-j 1 2 3 4|-j 1 2 3 4|-j 1 2 3 4|-j 1 2 3 4"
  "--jobs |--jobs 1 2 3 4|--jobs 1 2 3 4|--jobs 1 2 3 4|--jobs 1 2 3 4"
  "--history=lea|--history=league.csv league.html|--history=league.csv --history=league.html|--history=league.csv --history=league.html|--history=league.csv --history=league.html"
  "--json=league.c|--json=league.csv|--json=league.csv|--json=league.csv|--json=league.csv"
  "--text=league.h|--text=league.html|--text=league.html|--text=league.html|--text=league.html"
  "--ht=league.h|--ht=league.html|--ht=league.html|-|-"
  "--title |--title |--title |-|-"
  "--breakdown --x|--breakdown --x|--breakdown --x|--breakdown --x|--breakdown --x"
  "ga|game1 game2|game1 game2|game1 game2|game1 game2"
  "game1 ga|game1 game1 game2|game1 game1 game2|game1 game1 game2|game1 game1 game2"
  "-- --x|-- --x|-- --x|-- --x|-- --x"
  "-- ga|-- game1 game2|-- game1 game2|-- game1 game2|-- game1 game2"
)

# Types every case's line into an interactive shell, each ended by the key
# that inserts all completions and then Enter, and prints what each line
# ran as, one line per case.
run_on_terminal() {
  local start=$1 line
  {
    printf '%s\n' "$start"
    for line in "${cases[@]}"; do printf 'plexrank %s\x14\n' "${line%%|*}"; done
    printf 'exit\n'
  } | script -qfec "$2" /dev/null | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g; s/\r//g' |
    sed -n 's/^@@ *//p'
}

results() {
  local print="plexrank() { printf '@@'; printf ' %s' \"\$@\"; printf '\\n'; }"
  case $1 in
    bash | bash-whole)
      local breaks=""
      # shellcheck disable=SC2016  # expanded by the shell under test
      [[ $1 == bash-whole ]] && breaks='COMP_WORDBREAKS=${COMP_WORDBREAKS//=};'
      run_on_terminal "PS1=''; $breaks source '$completions/plexrank.bash';\
 bind '\"\\C-t\": insert-completions'; nproc() { echo 4; }; $print" \
        "bash --norc --noprofile -i"
      ;;
    zsh)
      run_on_terminal "PS1=''; fpath=('$completions' \$fpath); autoload -Uz compinit;\
 compinit -u -D; zle -C all-matches complete-word _generic; bindkey '^T' all-matches;\
 zstyle ':completion:all-matches::::' completer _all_matches _complete;\
 zstyle ':completion:all-matches:*' insert true; nproc() { echo 4 }; $print" "zsh -f -i"
      ;;
    fish)
      local line typed found
      for line in "${cases[@]}"; do
        typed=${line%%|*}
        found=$(fish --no-config -c "function nproc; echo 4; end
          source '$completions/plexrank.fish'; complete -C 'plexrank $typed'" |
          cut -f1 | paste -sd ' ')
        # The line with its last word replaced by its completions.
        if [[ -n $found ]]; then echo "${typed%"${typed##* }"}$found"; else echo "$typed"; fi
      done
      ;;
  esac
}

# Compares the results of shell $2 with the cases' column $1, trailing
# spaces and a directory's "/" (which some shells add) left aside.
check() {
  local column=$1 got=() i=0 status=0 line fields have want
  mapfile -t got < <(results "$2")
  for line in "${cases[@]}"; do
    IFS='|' read -r -a fields <<<"$line"
    want=${fields[column]%% }
    have=${got[i]:-(nothing)}
    have=${have//\//}
    have=${have%% }
    if [[ $want != - && $have != "$want" ]]; then
      echo "completion_test: $2: plexrank ${fields[0]}: got '$have', want '$want'" >&2
      status=1
    fi
    i=$((i + 1))
  done
  return $status
}

case $shell in
  bash) check 1 bash && check 2 bash-whole ;;
  zsh) check 3 zsh ;;
  fish) check 4 fish ;;
  *) echo "usage: completion_test.sh bash|zsh|fish COMPLETIONS_DIR" >&2; exit 2 ;;
esac
