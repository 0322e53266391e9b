// Taskbar button progress through ITaskbarList3, created on first use on the interface thread.
#include "taskbar.h"

#include <shobjidl.h>

static ITaskbarList3* g_taskbar = nullptr;
static bool g_taskbarTried = false;
static bool g_comStarted = false;

// The interface is made once: a failure at any step leaves g_taskbarTried set and g_taskbar null,
// so later calls return null without trying again.
static ITaskbarList3* Taskbar() {
  if (g_taskbarTried) return g_taskbar;
  g_taskbarTried = true;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return nullptr;
  g_comStarted = true;
  ITaskbarList3* list = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, (void**)&list))) {
    // A list whose HrInit fails is released and never kept.
    if (SUCCEEDED(list->HrInit()))
      g_taskbar = list;
    else
      list->Release();
  }
  return g_taskbar;
}

void SetTaskbarProgress(HWND window, TaskbarState state, uint64_t done, uint64_t total) {
  ITaskbarList3* taskbar = Taskbar();
  if (!taskbar) return;
  if (state == TASKBAR_NONE) {
    taskbar->SetProgressState(window, TBPF_NOPROGRESS);
    return;
  }
  // A total of 0 is passed as 1, so the value always has a nonzero maximum.
  taskbar->SetProgressValue(window, done, total ? total : 1);
  taskbar->SetProgressState(window, state == TASKBAR_ERROR ? TBPF_ERROR : TBPF_NORMAL);
}

// g_taskbarTried stays set, so any call after this finds no taskbar and does nothing.
void ReleaseTaskbar() {
  if (g_taskbar) g_taskbar->Release();
  g_taskbar = nullptr;
  if (g_comStarted) CoUninitialize();
  g_comStarted = false;
}
