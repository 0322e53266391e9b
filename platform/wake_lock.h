// Keeps the computer from going to sleep while the console works unattended, for up to hours.
// The worker thread takes it and lets it go; the display may still sleep.
#pragma once

// `why`: what the user's system may show ("Kavrel DVD Extract Tool: extracting a disc"). Without a
// way to hold it (Linux without systemd-logind) the job goes on without.
void KeepSystemAwake(const char* why);
void LetSystemSleep();
