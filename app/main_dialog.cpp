// The main dialog's procedure and the user's commands. Interface thread only.
#include <stdio.h>

#include "../adapter/adapter.h"
#include "../extract/extract.h"
#include "../extract/protocol.h"
#include "app.h"
#include "../dat_download/dat_download.h"
#include "../image_convert/convert_worker.h"
#include "../image_verify/image_verify.h"
#include "image_dialogs.h"
#include "log_copy.h"
#include "progress.h"
#include "resource.h"
#include "scale.h"
#include "worker.h"

// The jobs the window hands its workers: each is the worker's while it runs, and no two run at once.
static ExtractJob g_extractJob;
static VerifyJob g_verifyJob;
static DatDownloadJob g_datJob;
static ConvertJob g_convertJob;

static void BuildMenu(HWND dialog) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "&File");
  AppendMenuA(file, MF_STRING, IDM_VERIFY_IMAGE, "&Verify Image\xE2\x80\xA6");
  AppendMenuA(file, MF_STRING, IDM_CONVERT_IMAGE, "C&onvert Image\xE2\x80\xA6");
  AppendMenuA(file, MF_STRING, IDM_GET_DATS, "Get &Redump DATs\xE2\x80\xA6");
  AppendMenuA(file, MF_SEPARATOR, 0, NULL);
  AppendMenuA(file, MF_STRING, IDM_EXIT, "E&xit");
  HMENU usb = CreatePopupMenu();
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)usb, "&USB");
  AppendMenuA(usb, MF_STRING, IDM_CONNECT, "&Connect");
  AppendMenuA(usb, MF_STRING, IDM_CHECK_DISC, "Check Disc &Without Saving\xE2\x80\xA6");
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

// The extraction's method is the one selected when "Extract DVD" is pressed (-1: none); the save
// dialog gives its path. A stop pressed before it no longer counts; one pressed from now on does.
static void PrepareExtraction(HWND dialog) {
  g_stopRequested.store(0);
  g_extractJob = ExtractJob{};
  g_extractJob.method = (int)SendDlgItemMessageA(dialog, IDC_METHOD, CB_GETCURSEL, 0, 0);
  g_extractJob.choosePath = true;
}

// The same without an image: the save dialog asks for the record.
static void PrepareCheck(HWND dialog) {
  PrepareExtraction(dialog);
  g_extractJob.checkOnly = true;
}

// "Extract DVD": one worker at a time, and a press while any job runs starts nothing.
static void StartExtraction(HWND dialog) {
  StartWorker(dialog, WORKER_EXTRACT, ExtractThread, &g_extractJob, PrepareExtraction);
}

// USB > Check Disc Without Saving…: as "Extract DVD", and ignored as it is while a job runs.
static void StartCheck(HWND dialog) { StartWorker(dialog, WORKER_EXTRACT, ExtractThread, &g_extractJob, PrepareCheck); }

// Verify Image…: the open dialog on the worker thread, then the files chosen, one or many.
static void VerifyChosenImagesThread(void*) {
  std::vector<std::string> paths = ChooseImagesToVerify();
  if (paths.empty()) {  // cancelled: nothing to say
    g_workerActive.store(0);
    return;
  }
  g_cancelWork.store(0);  // a press of "Stop Extract" while the dialog was shown stopped nothing
  g_verifyJob = VerifyJob{};
  g_verifyJob.paths = std::move(paths);
  g_verifyJob.heading = true;
  VerifyImageThread(&g_verifyJob);
}

// Convert Image…: the open dialog and the save dialog on the worker thread, then the conversion
// into the other format.
static void ConvertChosenImageThread(void*) {
  std::string in = ChooseImageToConvert();
  ImageFormat format = in.empty() ? FORMAT_RVZ : ConvertedFormatOf(in.c_str());
  std::string out = in.empty() ? "" : ChooseConvertedImagePath(in, format);
  if (out.empty()) {  // cancelled: nothing to say
    g_workerActive.store(0);
    return;
  }
  g_cancelWork.store(0);  // a press of "Stop Extract" while a dialog was shown stopped nothing
  g_convertJob = ConvertJob{};
  g_convertJob.inPath = in;
  g_convertJob.outPath = out;
  g_convertJob.outFormat = format;
  ConvertThread(&g_convertJob);
}

static void PrepareDatDownload(HWND) {
  g_datJob = DatDownloadJob{};
  g_datJob.boxWhenAllInstalled = true;
}

// "Stop Extract": a verification or a download needs no adapter, the stop goes to that worker alone.
static void Stop(HWND dialog) {
  if (g_workerActive.load() && g_workerKind.load() != WORKER_EXTRACT) {
    g_cancelWork.store(1);
    return;
  }
  if (!g_connected.load()) {
    MessageBoxA(dialog, "You must first connect USB Kavrel in USB Menu", "Error", MB_ICONINFORMATION);
    return;
  }
  PurgeAdapter();
  RequestStop();
}

static INT_PTR OnCommand(HWND dialog, WORD id) {
  switch (id) {
    case IDC_EXTRACT:
      StartExtraction(dialog);
      return TRUE;
    case IDC_STOP:
      Stop(dialog);
      return TRUE;
    case IDM_EXIT:
      ShutdownApp();
      return TRUE;
    case IDM_CONNECT:
      Connect(dialog);
      return TRUE;
    case IDM_CHECK_DISC:
      StartCheck(dialog);
      return TRUE;
    case IDM_VERIFY_IMAGE:
      StartWorker(dialog, WORKER_VERIFY, VerifyChosenImagesThread, nullptr);
      return TRUE;
    case IDM_CONVERT_IMAGE:
      StartWorker(dialog, WORKER_CONVERT, ConvertChosenImageThread, nullptr);
      return TRUE;
    case IDM_GET_DATS:
      StartWorker(dialog, WORKER_DATS, DatDownloadThread, &g_datJob, PrepareDatDownload);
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
    case WM_APP_BYTES_BEGIN:
      OnBytesBegin(dialog, (uint64_t)wParam, (int)lParam);
      return TRUE;
    case WM_APP_BYTES_PROGRESS:
      OnBytesProgress(dialog, (uint64_t)wParam, lParam);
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
