// The console program's two streams. Standard output carries results only (the log's lines, a
// verification's lines or JSON); standard error carries progress, failures and questions. Text is
// UTF-8 throughout: into a file or a pipe it goes as it is, onto a console as UTF-16, so a title in
// any script reads right whatever the console's code page. Any thread; each call writes whole lines.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Looks at the two handles once, before anything is written. `quiet`: no progress at all.
void InitConsoleOutput(bool quiet);

// A line of results on standard output. Once standard output has gone away (the pipe's reader quit,
// a full disk under a redirection), nothing more is written and this returns false.
bool PrintResult(const char* utf8);
// Whether standard output went away.
bool ResultsGone();

// A message on standard error, each line prefixed "kavrel: " ("kavrel: USB ERROR: ...").
void PrintError(const char* utf8);
// Plain text on standard error, as it is (help, the question's prompt).
void PrintToError(const char* utf8);

// The progress text: on a console one line rewritten in place, into a file or a pipe a plain line
// at most every ten seconds (`force`: now, as for "Writing to disk…"). Nothing with `quiet`.
void ShowProgressText(const char* utf8, bool force = false);
// The progress line is done with: a console's line is cleared, so what follows starts clean.
void EndProgressText();

// Whether standard input is a console a user can answer at.
bool InputIsConsole();
// A line typed at the console, without its end; "" at the end of input.
void ReadConsoleLine(char* out, size_t size);

// The program's arguments after its name, as the system's file calls take them (Windows: the
// command line in UTF-16, turned into the ANSI code page; Linux: argv as it is).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// How the user asked a job to stop: Ctrl+C and its kin, or the console going away (Windows: the
// console window closed, a logoff or a shutdown; the process ends soon after the handler returns).
enum StopSignal { STOP_INTERRUPT, STOP_CLOSING };
// Calls `onStop` on a thread of its own each time the user asks to stop (Windows: Ctrl+C,
// Ctrl+Break, the console closed, logoff, shutdown; Linux: SIGINT, SIGTERM, SIGHUP). On Linux also
// ignores SIGPIPE, so a reader that quit shows as a failed write.
void InstallStopHandler(void (*onStop)(StopSignal signal));
