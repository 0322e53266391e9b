// What the simulator needs of the system it runs on: its settings from the environment and the
// record file's clock, thread ids and appending writes. One implementation per system
// (sim_system_windows.cpp, sim_system_posix.cpp); the rest of the simulator is the same on both.
// Any host thread.
#pragma once

#include <cstddef>
#include <string>

// The variable's value, "" when it is unset. On Windows read from the process's environment block,
// which the host may have changed just before loading the simulator.
std::string SimEnvironment(const char* name);

// Milliseconds since the simulator was loaded.
double SimMsSinceLoad();
// The calling thread's id, as the system's tools show it.
unsigned long SimThreadId();

// Opens `path` for appending, shared with other writers (several runs, several processes); false
// when it cannot be opened. Called once.
bool SimOpenRecordFile(const char* path);
// Appends the bytes with one write, so a line is whole in the file or absent.
void SimAppendRecordFile(const char* bytes, size_t length);
// The text after "CLOCK " on the record's first line: the clock of its time stamps, so other
// programs can place them on their own clock.
std::string SimClockText();
