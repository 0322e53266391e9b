// The console program's two streams. Standard output carries results only (the log's lines, a
// verification's lines or JSON); standard error carries progress, failures and questions. Text is
// UTF-8 throughout (platform/console_streams.h writes it as each system's terminal takes it). Any
// thread; each call writes whole lines.
#pragma once
#include <stddef.h>
#include <stdint.h>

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


