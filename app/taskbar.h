// The progress shown on the window's taskbar button. Interface thread. Where the system offers
// no taskbar progress (older Windows, Wine), every call does nothing.
#pragma once
#include <windows.h>
#include <stdint.h>

enum TaskbarState { TASKBAR_NONE, TASKBAR_NORMAL, TASKBAR_ERROR };

void SetTaskbarProgress(HWND window, TaskbarState state, uint64_t done, uint64_t total);
// At the end of the interface thread.
void ReleaseTaskbar();
