# fish completion for plexrank: its options, the -j and --jobs thread
# counts, files for the optional FILE of --json, --history, --html and
# --text, and directories for the games.
# Installed in fish's vendor_completions.d.

complete -c plexrank -f -a '(__fish_complete_directories (commandline -ct))'
complete -c plexrank -l breakdown -d "Show each player's ship, planet, starbase and minefield scores"
complete -c plexrank -l json -F -d 'Also write the standings to plexrank.json (=FILE)'
complete -c plexrank -l history -F -d 'Merge this turn into the score history (=FILE)'
complete -c plexrank -l html -F -d 'Write the standings page (=FILE)'
complete -c plexrank -l text -F -d 'Also write the bulletin in UTF-8 (=FILE)'
complete -c plexrank -l title -x -d "Name the league or game in the page's heading"
complete -c plexrank -s j -l jobs -x -a '(seq 1 (nproc 2>/dev/null; or echo 8))' -d 'Value the result files on N threads'
complete -c plexrank -s q -l quiet -d 'Print nothing on standard output when nothing is wrong'
complete -c plexrank -l strict -d "Exit 1 when any player's result file was not read or is of another day"
complete -c plexrank -s h -l help -d 'Show the help and exit'
complete -c plexrank -s V -l version -d 'Show the version and exit'
