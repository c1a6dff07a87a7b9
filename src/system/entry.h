// The program's entry. The system layer starts the process (posix_entry.cc,
// win32_entry.cc) and hands over to program_main, which each program
// defines, with the arguments in UTF-8 and standard output and error
// writing exactly the bytes they are given.
//
// On Windows the arguments arrive as UTF-16 (wmain), so that a directory of
// any name can be passed whatever the console's code page, and are turned
// into UTF-8 here; standard output and error are set to binary, so that
// "\n" stays one byte and is not written as CR LF. Those of them that are
// a console are the exception to "exactly the bytes": what the program
// writes there is shown as the text its UTF-8 stands for (WriteConsoleW),
// whatever the console's code page. An argument "/?" (before any "--") is
// passed on as --help, as Windows programs take it.
#ifndef PLEXRANK_SYSTEM_ENTRY_H_
#define PLEXRANK_SYSTEM_ENTRY_H_

int program_main(int argc, char** argv);

#endif  // PLEXRANK_SYSTEM_ENTRY_H_
