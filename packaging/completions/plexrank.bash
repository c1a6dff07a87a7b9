# bash completion for plexrank: its options, the -j and --jobs thread
# counts, files for the optional FILE of --json, --history, --html and
# --text, and directories for the games.
# Installed as bash-completion/completions/plexrank, where bash-completion
# loads it on first use; it needs nothing of bash-completion itself.

# The long options by what follows them, as the program's table lists them.
_plexrank_flags="--breakdown --quiet --strict --help --version"
_plexrank_files="--json --history --html --text"  # an optional FILE after "="
_plexrank_values="--jobs --title"                  # a value after "=" or in the next word
_plexrank_letters="-j -q -h -V"

# The thread counts offered: 1 to the number of processors.
_plexrank_jobs() {
  local n
  n=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 8)
  seq 1 "$n"
}

# The long option that $1 (perhaps cut short, as the program allows) stands
# for, or nothing when it stands for none or for several.
_plexrank_long() {
  local option found=""
  for option in $_plexrank_flags $_plexrank_files $_plexrank_values; do
    [[ $option == "$1" ]] && { echo "$option"; return; }
    if [[ $option == "$1"* ]]; then
      [[ -n $found ]] && return
      found=$option
    fi
  done
  echo "$found"
}

# Fills COMPREPLY with the values of option $1 that begin with $2, each
# after the prefix $3.
_plexrank_value() {
  case " $_plexrank_files " in
    *" $1 "*)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -P "$3" -- "$2")
      return
      ;;
  esac
  [[ $1 == --jobs ]] && mapfile -t COMPREPLY < <(compgen -P "$3" -W "$(_plexrank_jobs)" -- "$2")
}

_plexrank() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev="" before=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
  COMPREPLY=()

  # After --, every word is a game directory.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && break
  done
  if ((i == COMP_CWORD)); then
    # Where COMP_WORDBREAKS holds "=" (bash's default), --jobs=4 arrives as
    # three words, --jobs, = and 4, and the word completed is the value;
    # without it, one word, and the value follows the option's "=".
    if [[ $cur == = && $prev == --* ]]; then
      _plexrank_value "$(_plexrank_long "$prev")" "" ""
      return 0
    fi
    if [[ $prev == = && $before == --* ]]; then
      _plexrank_value "$(_plexrank_long "$before")" "$cur" ""
      return 0
    fi
    if [[ $cur == --*=* ]]; then
      _plexrank_value "$(_plexrank_long "${cur%%=*}")" "${cur#*=}" "${cur%%=*}="
      return 0
    fi
    # A value in the word after its option.
    local long=""
    [[ $prev == --* && $prev != *=* ]] && long=$(_plexrank_long "$prev")
    if [[ $prev == -j || $long == --jobs ]]; then
      _plexrank_value --jobs "$cur" ""
      return 0
    fi
    [[ $long == --title ]] && return 0
    if [[ $cur == -* ]]; then
      local f words="$_plexrank_flags $_plexrank_values -- $_plexrank_letters"
      for f in $_plexrank_files; do words+=" $f $f="; done
      mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
      local n
      for ((n = 0; n < ${#COMPREPLY[@]}; n++)); do
        [[ " $_plexrank_values " == *" ${COMPREPLY[n]} "* ]] && COMPREPLY[n]+="="
      done
      # An option that takes its value after "=" goes on without a space.
      [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
      return 0
    fi
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  return 0
}

complete -F _plexrank plexrank
