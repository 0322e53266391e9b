// The main dialog laid out for the display's scale. Interface thread.
// On a DPI change Windows (per-monitor v2) scales the dialog itself: its frame and menu bar, its
// font, and its controls placed again from the template. What is left to the program is what it
// computed in pixels: the window's room for the menu bar it attached, and the progress text's line
// breaks. The log keeps its lines as they were broken: the workers place their lines by the list's
// line count, so its pieces cannot change under a running job, and the list's width and its font
// scale together, so the pieces still fit.
#include "scale.h"

#include "progress.h"

void OnDpiChanged(HWND dialog, const RECT* suggested) {
  SetWindowPos(dialog, NULL, suggested->left, suggested->top, suggested->right - suggested->left,
               suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  PostMessageA(dialog, WM_APP_SCALE_LAYOUT, 0, 0);
}

void LayOutForScale(HWND dialog) {
  FitClientToTemplate(dialog);
  RewrapProgressText(dialog);
}

void FitClientToTemplate(HWND dialog) {
  HINSTANCE module = (HINSTANCE)GetWindowLongPtrA(dialog, GWLP_HINSTANCE);
  HRSRC found = FindResourceA(module, "IDD_MAIN", RT_DIALOG);
  HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
  const WORD* words = loaded ? static_cast<const WORD*>(LockResource(loaded)) : NULL;
  // An extended template: version, 0xFFFF, help id, styles, item count, x, y, then cx and cy.
  if (!words || SizeofResource(module, found) < 13 * sizeof(WORD) || words[1] != 0xFFFF) return;
  RECT need = {0, 0, (short)words[11], (short)words[12]};
  MapDialogRect(dialog, &need);
  RECT client, window;
  GetClientRect(dialog, &client);
  GetWindowRect(dialog, &window);
  const int wider = need.right > client.right ? need.right - client.right : 0;
  const int taller = need.bottom > client.bottom ? need.bottom - client.bottom : 0;
  if (wider > 0 || taller > 0)
    SetWindowPos(dialog, NULL, 0, 0, window.right - window.left + wider, window.bottom - window.top + taller,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
