// The console program's front end: the workers' log lines go to standard output, their progress
// and boxes to standard error, the Wrong Disc question is answered by --yes or at the console, and
// Ctrl+C (Windows: also Ctrl+Break and the console window closed; Linux: SIGINT, SIGTERM and SIGHUP)
// stops the job as "Stop Extract" does.
#pragma once
#include "../front_end/front_end.h"

extern const FrontEnd kConsoleFrontEnd;

// Before the job starts. `answerYes`: the Wrong Disc question is answered Yes (--yes); else it is
// asked at the console, or answered No when standard input is no console. `logToOutput`: the log's
// lines go to standard output (not for a verification in JSON).
void StartConsoleJob(bool answerYes, bool logToOutput);
// How the job ended; END_FAILED when it never said.
ExtractionEnd ConsoleJobEnd();

// Catches the user's stop (Ctrl+C and its kin, or the console going away) for the rest of the process.
void InstallConsoleStopHandler();
// Whether the user asked the job to stop.
bool StopWasRequested();
