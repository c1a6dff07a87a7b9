#!/usr/bin/env bash
# The Windows program under Wine, its messages naming a file in a
# directory named in Cyrillic: on a console set to code page 437 they show
# as the letters they are (the program writes them with WriteConsoleW),
# and into a file they are the UTF-8 bytes the program writes everywhere.
# A console needs a terminal, which script(1) gives Wine.
# Usage: win32_console_test.sh WINE_RUN WINE_PREFIX PLEXRANK_EXE GAMEGEN_EXE
set -uo pipefail
wine_run=$1 prefix=$2 plexrank=$3 gamegen=$4
if ! command -v script >/dev/null; then
  echo "win32_console_test: script(1) is missing (util-linux): skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
game="$work/Игра"
mkdir "$game"
cd "$game" || exit 1
if ! setup=$("$wine_run" "$prefix" "$gamegen" --seed 1 --results g1 . 2>&1); then
  echo "win32_console_test: the game could not be made under Wine: $setup" >&2
  exit 1
fi
rm g1/player4.rst
# Z: is the root of the Linux file system under Wine.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
printf '@chcp 437 >nul\r\n@%s g1\r\n' "$(windows_path "$plexrank")" >console.cmd
want='Игра\g1\player4.rst'
status=0
# On the console: the escapes of Wine's terminal aside, the letters.
script -qec "'$wine_run' '$prefix' cmd /c console.cmd" /dev/null >console.out 2>&1
if ! sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' console.out | tr -d '\r' | grep -qF "$want"; then
  echo "win32_console_test: the console does not show $want:" >&2
  cat -v console.out >&2
  status=1
fi
# Into a file: the bytes.
"$wine_run" "$prefix" "$plexrank" g1 >file.out 2>&1
if ! grep -qF "ERROR: Cannot open the result file $(windows_path "$game")\\g1\\player4.rst" file.out; then
  echo "win32_console_test: the file does not hold the UTF-8 of $want:" >&2
  cat -v file.out >&2
  status=1
fi
exit $status
