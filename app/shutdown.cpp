// Orderly end of the application. Runs on the interface thread (Exit, the close box) or on the
// worker (after a fatal adapter error), possibly on both at the same moment.
#include "../adapter/adapter.h"
#include "app.h"

void ShutdownApp() {
  g_appEnding.store(1);
  // CloseAdapter retires the handle with an atomic exchange: closed at most once.
  if (g_connected.load()) CloseAdapter();
  if (GetWindowThreadProcessId(g_mainDlg, NULL) == GetCurrentThreadId())
    PostQuitMessage(0);
  else
    PostMessageA(g_mainDlg, WM_APP_QUIT, 0, 0);  // the dialog posts the quit on its own thread
}
