// The console program's streams, arguments and stop signals as each system has them. Text is
// UTF-8 throughout: Windows writes it to a console as UTF-16, so a title in any script reads right
// whatever the console's code page, and into files and pipes as it is; Linux writes the bytes.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

// Before anything is written. Linux: SIGPIPE is ignored, so a write to a reader that quit fails
// rather than ending the program.
void PrepareStreams();

enum OutputStream { STANDARD_OUTPUT, STANDARD_ERROR };

// Whether the stream is a terminal (a console window) that a line can be rewritten in, rather than
// a file or a pipe.
bool StreamIsTerminal(OutputStream stream);
// Writes all of `utf8`; false when the stream would not take it (closed, a reader that quit, a full
// disk). Never raises a signal.
bool WriteToStream(OutputStream stream, const char* utf8, size_t length);
// The line end of a results line on a terminal ("\r\n" on Windows' console, "\n" on Linux).
const char* TerminalLineEnd();

// Whether standard input is a terminal a user can answer at.
bool InputIsTerminal();
// A line typed at the terminal, without its end, as UTF-8; "" at the end of input.
void ReadTerminalLine(char* out, size_t size);

// The program's arguments after its name, as the system's file calls take them (Windows: the
// command line in UTF-16, turned into the ANSI code page; Linux: argv as it is).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// How the user asked a job to stop: Ctrl+C and its kin, or the console going away (Windows: the
// console window closed, a logoff or a shutdown; the process ends soon after the handler returns).
enum StopSignal { STOP_INTERRUPT, STOP_CLOSING };
// Calls `onStop` on a thread of its own each time the user asks to stop (Windows: Ctrl+C,
// Ctrl+Break, the console closed, logoff, shutdown; Linux: SIGINT, SIGTERM, SIGHUP, which end no
// process on their own once this is installed, so each is an interrupt).
void InstallStopHandler(void (*onStop)(StopSignal signal));
