# bash completion for plexrank: its options, the -j and --jobs thread
# counts, files for --text=, --history= and --html=, and directories for the
# game.
# Installed as bash-completion/completions/plexrank, where bash-completion
# loads it on first use; it needs nothing of bash-completion itself.

# The thread counts offered: 1 to the number of processors.
_plexrank_jobs() {
  local n
  n=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 8)
  seq 1 "$n"
}

_plexrank() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local before=""
  ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
  COMPREPLY=()

  # "=" splits a word where COMP_WORDBREAKS holds it (bash's default):
  # --history=FILE arrives as --history, =, FILE.
  if [[ $cur == = && ($prev == --hi* || $prev == --ht* || $prev == --tex*) ]]; then
    cur=""
    before=$prev
    prev="="
  fi
  if [[ $prev == = && ($before == --hi* || $before == --ht* || $before == --tex*) ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return 0
  fi
  if [[ $prev == = && $before == --jo* ]] || [[ $prev == -j || $prev == --jo* && $prev != *=* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_plexrank_jobs)" -- "$cur")
    return 0
  fi
  case $cur in
    --hi*=* | --ht*=* | --tex*=*)
      # COMP_WORDBREAKS without "=": the value is in the same word.
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -P "${cur%%=*}=" -- "${cur#*=}")
      return 0
      ;;
    --jo*=*)
      mapfile -t COMPREPLY < <(compgen -P "${cur%%=*}=" -W "$(_plexrank_jobs)" -- "${cur#*=}")
      return 0
      ;;
  esac

  # After --, every word is a game directory.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && break
  done
  if [[ $cur == -* ]] && ((i == COMP_CWORD)); then
    mapfile -t COMPREPLY < <(compgen -W "--breakdown --json --text --text= --history --history=
      --html --html= --title= --strict --jobs= -j --help --version --" -- "$cur")
    # An option that takes its value after "=" goes on without a space.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return 0
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  return 0
}

complete -F _plexrank plexrank
