// The window's front end: what the workers and the adapter link report goes into the log list (sent,
// so a worker's line is in the list when the call returns), the progress display (posted, so the
// packet loop never waits for the window) and boxes. Called on the worker thread, and by the adapter
// link on either thread.
#include "app.h"
#include "image_dialogs.h"
#include "log_text.h"
#include "progress.h"
#include "resource.h"

// Once the program is ending, its message loop may have ended: a line sent to the list would wait
// for it for ever, and nobody would read the line.
static int WindowLogLine(int position, const char* utf8) {
  if (g_appEnding.load()) return 1;
  if (position != LOG_APPEND) return LogInsertText(g_mainDlg, position, utf8);
  // The sorted list files an appended line by its order.
  wchar_t line[512];
  if (!MultiByteToWideChar(CP_UTF8, 0, utf8, -1, line, sizeof line / sizeof line[0])) return 0;
  SendDlgItemMessageW(g_mainDlg, IDC_LOG, LB_ADDSTRING, 0, (LPARAM)line);
  return 1;
}

static void WindowClearLog() {
  if (!g_appEnding.load()) SendDlgItemMessageA(g_mainDlg, IDC_LOG, LB_RESETCONTENT, 0, 0);
}

static void WindowProgressBegin(uint64_t totalBytes, int images) {
  PostMessageA(g_mainDlg, WM_APP_BYTES_BEGIN, (WPARAM)totalBytes, (LPARAM)images);
}

static void WindowProgress(uint64_t doneBytes, uint32_t resends, int image) {
  PostMessageA(g_mainDlg, WM_APP_BYTES_PROGRESS, (WPARAM)doneBytes, ProgressDetail(resends, image));
}

static void WindowWritingToDisk() { PostMessageA(g_mainDlg, WM_APP_WRITING_TO_DISK, 0, 0); }

static void WindowJobText(const char* utf8) { PostJobText(g_mainDlg, utf8); }

static void WindowEnd(ExtractionEnd end) { PostMessageA(g_mainDlg, WM_APP_EXTRACTION_END, (WPARAM)end, 0); }

static int WindowBox(const char* text, const char* caption, unsigned style, BoxOwner owner) {
  return MessageBoxA(owner == BOX_OWNED ? g_mainDlg : NULL, text, caption, style);
}

static void WindowMethodChanged(int method) {
  SendDlgItemMessageA(g_mainDlg, IDC_METHOD, CB_SETCURSEL, (WPARAM)method, 0);
}

static_assert(BOX_ICON_ERROR == MB_ICONERROR && BOX_ICON_WARNING == MB_ICONWARNING &&
                  BOX_ICON_INFORMATION == MB_ICONINFORMATION && BOX_YES_NO == MB_YESNO && BOX_OK == MB_OK &&
                  BOX_TYPE_MASK == MB_TYPEMASK && BOX_YES == IDYES && BOX_NO == IDNO && BOX_OK_PRESSED == IDOK,
              "the workers' box styles and answers are MessageBox's own");

const FrontEnd kWindowFrontEnd = {
    WindowLogLine,   WindowClearLog, WindowProgressBegin, WindowProgress,      WindowWritingToDisk, WindowJobText,
    WindowEnd,       WindowBox,      ShutdownApp,         WindowMethodChanged, ChooseImageToSave,
    "File > Get Redump DATs\xE2\x80\xA6",
};
