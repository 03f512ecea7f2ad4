// What a program needs of its process: its standard streams, break handling
// and its argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tin {

// Opens any of standard input, output and error that is closed onto the null
// device, so that no file the run opens takes their place and receives console
// lines. Call it first, before anything opens a file.
void guardStandardStreams();

// Ctrl-C ends the program at once with "^C" on standard error, after erasing the
// temporary of an unfinished replacement (and a work file that does not yet hold
// what it must), and leaves every other file as it is. The program then ends the
// way the host expects of an interrupted program, so that a shell loop around it
// stops too. The other ways a run is ended from outside (POSIX: SIGTERM, SIGHUP,
// SIGQUIT; Windows: the console closed, logoff, shutdown) do the same without
// "^C". A signal that was ignored when the program started stays ignored. A
// file-size limit and a closed console pipe become failed writes instead of
// signals that kill the program.
void installBreakHandling();

// Memory that cannot be had ends the run like any other failure: the files the
// break handling would erase are erased, `line` goes to standard error, and the
// program ends with exit code 1.
void installOutOfMemoryHandling(std::string_view line);
// A host call that could not have the memory it needed (a directory listing's
// buffer, say) ends the run the same way. Returns only when that handling was
// not installed, for the caller to report the failure as its own.
void endForLackOfMemory();
// For a program whose work is its standard output: once the reader of standard
// output has gone away (a closed pipe), the program ends at once and quietly,
// as the host's own filters end, rather than reporting a failed write. A write
// to a file that fails stays a failure. Call after installBreakHandling.
void endQuietlyWhenReaderGoes();
// After a failed write to standard output: when its reader has gone away,
// ends the program as endQuietlyWhenReaderGoes says; otherwise returns.
void endIfReaderGone();

// Delivers a Ctrl-C to this process at once, as if typed: the fault hook's
// Break effect. Returns only when Ctrl-C is ignored.
void raiseBreak();

// The first argument, or an empty text when there is none.
std::string_view firstArgument(int argc, char** argv);

// Every argument after the program's name, in UTF-8 where the host has a
// character set of its own for them.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace tin
