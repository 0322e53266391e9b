// Keeps the computer from going to sleep while the console works unattended, for up to hours.
// The worker thread takes it and lets it go; the display may still sleep.
#pragma once

// `why`: what the program is doing, which the system may show beside the program's name (Linux:
// logind lists who "Kavrel DVD Extract Tool" and why "extracting a disc"). Without a way to hold it
// (Linux without systemd-logind) the job goes on without. Taken again while held, nothing changes.
void KeepSystemAwake(const char* why);
void LetSystemSleep();
