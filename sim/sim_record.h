// The simulator's record: one line per call into the simulator and per console event, appended
// to the file named by KAVREL_SIM_RECORD, for tests that check call order and thread safety.
// Called from every host thread that enters the simulator, with or without the device lock held.
#pragma once

// Opens the record file if KAVREL_SIM_RECORD names one; later calls do nothing.
void RecordStart();

bool RecordOn();

// Appends "<ms since load> t<thread id> <text>\n" with one write, so a line is either
// whole in the file or absent even when the process is killed.
void RecordLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
