// The main dialog's procedure and the user's commands. Interface thread only.
#include <stdio.h>

#include "../adapter/adapter.h"
#include "../extract/extract.h"
#include "../extract/protocol.h"
#include "app.h"
#include "../dat_download/dat_download.h"
#include "../image_verify/image_verify.h"
#include "log_copy.h"
#include "progress.h"
#include "resource.h"
#include "scale.h"
#include "worker.h"

std::atomic<int> g_connected{0};
std::atomic<int> g_workerActive{0};

static void BuildMenu(HWND dialog) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "&File");
  AppendMenuA(file, MF_STRING, IDM_VERIFY_IMAGE, "&Verify Image\xE2\x80\xA6");
  AppendMenuA(file, MF_STRING, IDM_GET_DATS, "Get &Redump DATs\xE2\x80\xA6");
  AppendMenuA(file, MF_SEPARATOR, 0, NULL);
  AppendMenuA(file, MF_STRING, IDM_EXIT, "E&xit");
  HMENU usb = CreatePopupMenu();
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)usb, "&USB");
  AppendMenuA(usb, MF_STRING, IDM_CONNECT, "&Connect");
  SetMenu(dialog, bar);
}

// The dialog template has no menu, so the menu bar attached at run time takes its height from the
// client area and would cut off the controls at the bottom: the window grows by what the menu took.
static void AttachMenuKeepingClientArea(HWND dialog) {
  BuildMenu(dialog);
  FitClientToTemplate(dialog);
}

static void InitDialog(HWND dialog) {
  for (const ExtractMethod& method : kExtractMethods)
    SendDlgItemMessageA(dialog, IDC_METHOD, CB_ADDSTRING, 0, (LPARAM)method.label);
  SendDlgItemMessageA(dialog, IDC_METHOD, CB_ADDSTRING, 0, (LPARAM)kAutoMethodLabel);
  AttachMenuKeepingClientArea(dialog);
  EnableLogCopy(dialog);
}

static void Connect(HWND dialog) {
  if (g_connected.load()) {
    MessageBoxA(NULL, "Device Already Open", "", MB_OK);
    return;
  }
  g_connected.store(OpenAdapter());
  if (g_connected.load()) {
    snprintf(g_textBuf, sizeof g_textBuf, "Connected");
    SetDlgItemTextA(dialog, IDC_STATUS, g_textBuf);
  }
}

// "Extract DVD": one worker at a time, and a press while any job runs starts nothing.
static void StartExtraction(HWND dialog) { StartWorker(dialog, WORKER_EXTRACT, ExtractThread); }

static INT_PTR OnCommand(HWND dialog, WORD id) {
  switch (id) {
    case IDC_EXTRACT:
      StartExtraction(dialog);
      return TRUE;
    case IDC_STOP:
      // A verification or a download needs no adapter: the stop goes to that worker alone.
      if (g_workerActive.load() && g_workerKind.load() != WORKER_EXTRACT) {
        g_cancelWork.store(1);
        return TRUE;
      }
      if (g_connected.load()) PurgeAdapter();
      RequestStop(dialog);
      return TRUE;
    case IDM_EXIT:
      ShutdownApp();
      return TRUE;
    case IDM_CONNECT:
      Connect(dialog);
      return TRUE;
    case IDM_VERIFY_IMAGE:
      StartWorker(dialog, WORKER_VERIFY, VerifyImageThread);
      return TRUE;
    case IDM_GET_DATS:
      StartWorker(dialog, WORKER_DATS, DatDownloadThread);
      return TRUE;
    default:
      return TRUE;
  }
}

INT_PTR CALLBACK MainDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dialog);
      return TRUE;
    case WM_CLOSE:
    case WM_DESTROY:
      ShutdownApp();
      return TRUE;
    case WM_COMMAND:
      return OnCommand(dialog, LOWORD(wParam));
    case WM_APP_QUIT:
      PostQuitMessage(0);
      return TRUE;
    case WM_APP_TRANSFER_BEGIN:
      OnTransferBegin(dialog, wParam);
      return TRUE;
    case WM_APP_TRANSFER_PROGRESS:
      OnTransferProgress(dialog, (uint32_t)wParam, (uint32_t)lParam);
      return TRUE;
    case WM_APP_BYTES_BEGIN:
      OnBytesBegin(dialog, (uint64_t)wParam, (int)lParam);
      return TRUE;
    case WM_APP_BYTES_PROGRESS:
      OnBytesProgress(dialog, (uint64_t)wParam, (int)lParam);
      return TRUE;
    case WM_APP_WRITING_TO_DISK:
      OnWritingToDisk(dialog);
      return TRUE;
    case WM_APP_JOB_TEXT:
      OnJobText(dialog, lParam);
      return TRUE;
    case WM_APP_EXTRACTION_END:
      OnExtractionEnd(dialog, (ExtractionEnd)wParam);
      return TRUE;
    case WM_DPICHANGED:  // moved to a monitor of another scale
      OnDpiChanged(dialog, reinterpret_cast<const RECT*>(lParam));
      return FALSE;  // Windows goes on: the dialog's font and controls at the new scale
    case WM_APP_SCALE_LAYOUT:
      LayOutForScale(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}
