// Ctrl+C in the log list, or "Copy All" on its right-click menu, puts the whole log on the
// clipboard as Unicode text, one line of the log to a line of text, for a forum post or a bug
// report. Interface thread only. The message loop has no accelerator table and no IsDialogMessage
// (Tab, Enter and Escape do nothing in this window), so the list is subclassed to hear Ctrl+C.
#include "log_copy.h"

#include <windowsx.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "log_view.h"
#include "resource.h"

// The list's own procedure, behind ours. Written once by EnableLogCopy.
static WNDPROC g_logListProc = NULL;

// Another program (a clipboard manager reading what was just put there) may hold the clipboard
// for a moment: tries for a quarter of a second, short enough not to hold up the window.
static BOOL OpenClipboardSoon(HWND owner) {
  const ULONGLONG until = GetTickCount64() + 250;
  for (;;) {
    if (OpenClipboard(owner)) return TRUE;
    if (GetTickCount64() >= until) return FALSE;
    Sleep(20);
  }
}

// Returns 0, or the system's error code; the clipboard keeps what it held then.
static DWORD PutOnClipboard(HWND owner, const std::wstring& text) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return GetLastError();
  void* locked = GlobalLock(memory);
  if (!locked) {
    const DWORD error = GetLastError();
    GlobalFree(memory);
    return error;
  }
  memcpy(locked, text.c_str(), bytes);
  GlobalUnlock(memory);
  if (!OpenClipboardSoon(owner)) {
    const DWORD error = GetLastError();
    GlobalFree(memory);
    return error ? error : ERROR_ACCESS_DENIED;
  }
  // Once SetClipboardData took the memory it is the clipboard's; until then it is ours to free.
  DWORD error = 0;
  if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory)) {
    error = GetLastError();
    if (!error) error = ERROR_ACCESS_DENIED;
  }
  CloseClipboard();
  if (error) GlobalFree(memory);
  return error;
}

static void CopyLog(HWND list) {
  HWND dialog = GetParent(list);
  const std::wstring text = LogText(dialog);
  if (text.empty()) return;  // nothing to copy: the clipboard keeps what it holds
  const DWORD error = PutOnClipboard(dialog, text);
  if (!error) return;
  char message[128];
  snprintf(message, sizeof message,
           "The log could not be put on the clipboard (error %lu): another program may be holding it. Try again.",
           error);
  MessageBoxA(dialog, message, "Copy All", MB_OK | MB_ICONERROR);
}

// The menu opens where the right button was released, or at the list's top left corner when it
// comes from the keyboard (Shift+F10, the menu key).
static void ShowLogMenu(HWND list, LPARAM where) {
  POINT at = {GET_X_LPARAM(where), GET_Y_LPARAM(where)};
  if (at.x == -1 && at.y == -1) {
    at.x = at.y = 0;
    ClientToScreen(list, &at);
  }
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const bool empty = SendMessageW(list, LB_GETCOUNT, 0, 0) <= 0;
  AppendMenuA(menu, MF_STRING | (empty ? MF_GRAYED : 0), IDM_COPY_LOG, "Copy &All\tCtrl+C");
  const UINT chosen = (UINT)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, list, NULL);
  DestroyMenu(menu);
  if (chosen == IDM_COPY_LOG) CopyLog(list);
}

static bool IsCopyKey(WPARAM key) {
  return (key == 'C' || key == VK_INSERT) && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) >= 0 &&
         GetKeyState(VK_MENU) >= 0;
}

static LRESULT CALLBACK LogListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
      if (IsCopyKey(wParam)) {
        CopyLog(list);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == 0x03) return 0;  // Ctrl+C's character: nothing for the list to look for
      break;
    case WM_CONTEXTMENU:
      ShowLogMenu(list, lParam);
      return 0;
  }
  return CallWindowProcW(g_logListProc, list, msg, wParam, lParam);
}

void EnableLogCopy(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_LOG);
  g_logListProc = (WNDPROC)GetWindowLongPtrW(list, GWLP_WNDPROC);
  if (g_logListProc) SetWindowLongPtrW(list, GWLP_WNDPROC, (LONG_PTR)LogListProc);
}
