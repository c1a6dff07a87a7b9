# PowerShell completion for plexrank: its options, the -j and --jobs thread
# counts, files for the optional FILE of --json, --history, --html and
# --text, and folders for the games. Load it in each session, for instance
# from $PROFILE:
#   . C:\path\to\plexrank-completion.ps1
# (its name is not plexrank.ps1, which PowerShell would run for plexrank).

Register-ArgumentCompleter -Native -CommandName plexrank, plexrank.exe -ScriptBlock {
  param($wordToComplete, $commandAst, $cursorPosition)

  # The options, as the program's table lists them: the name, what follows
  # it ('file': an optional FILE after "="; 'jobs', 'text': a value after
  # "=" or in the next word) and its help.
  $options = @(
    @('--breakdown', '', "show each player's ship, planet, starbase and minefield scores"),
    @('--json', 'file', 'also write the standings to FILE (default plexrank.json)'),
    @('--history', 'file', 'merge this turn into the score history'),
    @('--html', 'file', 'write the standings page'),
    @('--text', 'file', 'also write the bulletin in UTF-8'),
    @('--title', 'text', "name the league or game in the page's heading"),
    @('--jobs', 'jobs', 'value the result files on N threads'),
    @('-j', 'jobs', 'value the result files on N threads'),
    @('--quiet', '', 'print nothing on standard output when nothing is wrong'),
    @('-q', '', 'print nothing on standard output when nothing is wrong'),
    @('--strict', '', "exit 1 when any player's result file was not read or is of another day"),
    @('--help', '', 'show the help and exit'),
    @('-h', '', 'show the help and exit'),
    @('--version', '', 'show the version and exit'),
    @('-V', '', 'show the version and exit')
  )

  # The option that `typed` stands for, cut short as the program allows.
  function Find-Option([string]$typed) {
    $found = @($options | Where-Object { $_[0] -ceq $typed })
    if ($found.Count -eq 0 -and $typed.StartsWith('--')) {
      $found = @($options | Where-Object { $_[0].StartsWith($typed, 'Ordinal') })
    }
    if ($found.Count -eq 1) { return $found[0] }
    return $null
  }

  # The values of `option` that begin with `value`, each after `prefix`.
  function Get-Values($option, [string]$value, [string]$prefix) {
    if ($null -eq $option) { return }
    $folder = ''
    if ($value -match '^(.*[\\/])') { $folder = $Matches[1] }
    switch ($option[1]) {
      'file' {
        Get-ChildItem -Path "$value*" -ErrorAction SilentlyContinue |
          ForEach-Object { $prefix + $folder + $_.Name }
      }
      'jobs' {
        1..[Environment]::ProcessorCount | ForEach-Object { "$_" } |
          Where-Object { $_.StartsWith($value) } | ForEach-Object { $prefix + $_ }
      }
    }
  }

  $word = "$wordToComplete"
  $before = @($commandAst.CommandElements | Where-Object { $_.Extent.EndOffset -lt $cursorPosition })
  $previous = if ($before.Count -gt 1) { "$($before[-1])" } else { '' }
  $ended = @($before | Where-Object { "$_" -eq '--' }).Count -gt 0
  $values = @()
  if (-not $ended -and $word -match '^(--[^=]+)=(.*)$') {
    $values = Get-Values (Find-Option $Matches[1]) $Matches[2] "$($Matches[1])="
  } elseif (-not $ended -and $previous.StartsWith('-') -and -not $previous.Contains('=') -and
            (Find-Option $previous) -and (Find-Option $previous)[1] -in 'jobs', 'text') {
    $values = Get-Values (Find-Option $previous) $word ''
  } elseif (-not $ended -and $word.StartsWith('-')) {
    $values = $options | Where-Object { $_[0].StartsWith($word, 'Ordinal') } | ForEach-Object {
      # A long option's value follows its "=".
      if ($_[1] -in 'jobs', 'text' -and $_[0].StartsWith('--')) { $_[0] + '=' } else { $_[0] }
    }
  } else {
    $folder = ''
    if ($word -match '^(.*[\\/])') { $folder = $Matches[1] }
    $values = Get-ChildItem -Directory -Path "$word*" -ErrorAction SilentlyContinue |
      ForEach-Object { $folder + $_.Name }
  }
  $values | ForEach-Object {
    $text = if ($_ -match '\s') { "'" + ($_ -replace "'", "''") + "'" } else { $_ }
    [System.Management.Automation.CompletionResult]::new($text, $_, 'ParameterValue', $_)
  }
}
