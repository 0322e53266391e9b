// Process entry and the message loop: the interface thread's whole life.
#include <windows.h>
#include <commctrl.h>

#include "../adapter/adapter.h"
#include "app.h"
#include "taskbar.h"
#include "worker.h"

HWND g_mainDlg = NULL;
char g_textBuf[TEXT_BUF_SIZE];

// How long the ending process waits for a transfer still in flight on the worker, so that the
// adapter gets its close; a packet read ends within its 2000 ms time-out.
static const DWORD ADAPTER_CLOSE_WAIT_MS = 2500;
// How long it then waits for an extraction's worker to end: one ended in its handshake removes the
// image it made, within a read of the console's reply. A worker showing a box ends with the process.
static const DWORD EXTRACTION_END_WAIT_MS = 500;

static bool ExtractionRunning() { return g_workerActive.load() && g_workerKind.load() == WORKER_EXTRACT; }

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  // The progress bar's window class.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  SetFrontEnd(&kWindowFrontEnd);
  g_mainDlg = CreateDialogParamA(instance, "IDD_MAIN", NULL, MainDlgProc, 0);
  if (!g_mainDlg) {
    MessageBoxA(NULL, "Error: Failed to create dialog", "ERROR", MB_ICONERROR);
    return 0;
  }
  HICON icon = LoadIconA(instance, "IDI_MYICON");
  SendMessageA(g_mainDlg, WM_SETICON, ICON_BIG, (LPARAM)icon);
  SendMessageA(g_mainDlg, WM_SETICON, ICON_SMALL, (LPARAM)icon);
  ShowWindow(g_mainDlg, showCommand);
  UpdateWindow(g_mainDlg);

  // No IsDialogMessage: Tab, Enter and Escape do nothing in this window.
  MSG msg;
  while (GetMessageA(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  ReleaseTaskbar();

  if (!WaitForAdapterClosed(0) || ExtractionRunning()) {
    ShowWindow(g_mainDlg, SW_HIDE);
    WaitForAdapterClosed(ADAPTER_CLOSE_WAIT_MS);
    for (DWORD waited = 0; ExtractionRunning() && waited < EXTRACTION_END_WAIT_MS; waited += 10) Sleep(10);
  }
  return (int)msg.wParam;
}
