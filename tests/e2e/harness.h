// End-to-end harness: starts the real KavrelDVD.exe beside the simulated adapter (bin/ftd2xx.dll)
// and drives it from outside, as a user would: through its windows only. Every wait polls for a
// condition with a deadline; a test never leaves the program running (TearDown kills it).
//
// Wine notes that shape the helpers:
// - Texts of list and combo items are read with the wide messages: the ANSI forms, sent to a
//   window of another process, hand back only the first character.
// - Menus of another process cannot be read (GetMenuItemCount gives -1), so the menu is checked
//   through the keyboard: Alt+letter opens a popup, the item's letter chooses it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kavrel_test {

// Caption and class of the program's main window.
inline constexpr char kMainCaption[] = "Kavrel DVD Extract Tool";

// Control and menu ids, as a user's tools see them.
enum : int {
  kIdStatusCaption = 1000,
  kIdExtract = 1001,
  kIdStop = 1002,
  kIdLog = 1003,
  kIdMethod = 1004,
  kIdStatus = 1005,
  kIdProgress = 1006,
  kIdProgressText = 1007,
  kIdMenuExit = 9001,
  kIdMenuConnect = 9002,
  kIdMenuVerifyImage = 9003,
  kIdMenuGetDats = 9004,
  kIdMenuCheckDisc = 9006,
  kIdMenuConvertImage = 9007,
};

// The status label's two texts.
inline constexpr char kNotConnected[] = "Disconnected";
inline constexpr char kConnected[] = "Connected";

// The D2XX calls of a successful Connect, in order, as the simulator records them: the six
// set-up steps, then the latency timer.
inline const std::vector<std::string> kSetupSteps = {
    "FT_OpenEx KAVREL01 1 -> 0", "FT_ResetDevice -> 0", "FT_SetTimeouts 2000 2000 -> 0",
    "FT_Purge 1 -> 0",           "FT_Purge 2 -> 0",     "FT_SetUSBParameters 65536 0 -> 0",
};
inline const std::vector<std::string> kSetupCalls = [] {
  std::vector<std::string> calls = kSetupSteps;
  calls.push_back("FT_SetLatencyTimer 2 -> 0");
  return calls;
}();

enum class IconKind { None, Error, Information, Warning, Unknown };
const char* IconName(IconKind kind);

// One message box of the program, as read off the screen.
struct MessageBoxSeen {
  HWND hwnd = nullptr;
  std::string caption;
  std::string text;
  HWND owner = nullptr;
  IconKind icon = IconKind::Unknown;
};

// One line of the simulator's record: "<time> <thread> <text>".
struct RecordLine {
  std::string time;
  std::string thread;
  std::string text;
};

// Where the program is started from, which decides what ftd2xx.dll it finds.
enum class Layout {
  BesideSimulator,  // bin/KavrelDVD.exe with bin/ftd2xx.dll beside it
  WithoutDll,       // a copy of the program alone in the test's folder
  PartialDll,       // a copy beside the simulator built without FT_SetUSBParameters
  DllWithoutLatencyTimer,  // a copy beside the simulator built without FT_SetLatencyTimer
  WithoutDialog,    // a copy whose dialog template is broken: the window cannot be created
  DllOnlyInCurrentDirectory,  // a copy alone in its folder, started where the simulator lies
  InTestFolder,     // copies of the program and the simulator in the test's folder (Folder())
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program with the simulator configured by `simConfig` (KAVREL_SIM_CONFIG) and
  // waits for its main dialog. Fails the test (and returns false) when it does not appear.
  // With Layout::WithoutDialog it only starts the program.
  // `showCommand`, when given, is the show command the program is started with (as a shortcut
  // set to "minimised" does).
  bool Launch(const std::string& simConfig = "", Layout layout = Layout::BesideSimulator, int showCommand = -1);

  HWND MainDialog() const { return main_; }
  HWND Control(int id) const { return GetDlgItem(main_, id); }
  const std::string& Folder() const { return folder_; }  // this test's own folder (Windows path)
  std::string PathInFolder(const std::string& name) const { return folder_ + "\\" + name; }

  // --- acting as the user ---
  void MenuCommand(int id);                // a menu item chosen
  void MenuByKeys(char menuLetter, char itemLetter);  // Alt+letter, then the item's letter
  void ClickButton(int id);                // a button pressed
  void SelectMethod(int index);            // an item picked in the method list
  void CloseBox();                         // the close box: WM_CLOSE
  // Through the system's input, as a mouse and a keyboard give it: the window brought to the front,
  // then a click in the middle of a control (the right button's too), or Ctrl+key to the window
  // with the keyboard focus.
  void ClickControl(int id, bool rightButton = false);
  void PressCtrlKey(WORD key);
  // Waits for a menu of the program (a right-click menu, an open popup) to show; its window or null.
  HWND WaitMenu(DWORD timeoutMs = 3000);
  // Types the letter of an item of the menu shown (the menu reads it wherever it is posted).
  void ChooseMenuItem(char itemLetter) { PostMessageA(main_, WM_CHAR, (WPARAM)itemLetter, 0); }
  void AltF4();                            // Alt+F4: WM_SYSCOMMAND SC_CLOSE
  void Connect() { MenuCommand(kIdMenuConnect); }

  // --- reading the window ---
  std::string StatusLabel() const;
  std::string ControlText(int id) const;  // UTF-8
  std::vector<std::string> LogLines() const;
  std::vector<std::string> MethodItems() const;
  int MethodSelection() const;
  // Waits until the status label reads `text`.
  bool WaitStatus(const std::string& text, DWORD timeoutMs = 5000);
  // Waits until the log holds exactly `lines`, top to bottom.
  bool WaitLog(const std::vector<std::string>& lines, DWORD timeoutMs = 5000);

  // --- message boxes ---
  // Waits for a message box of the program; fails the test on time-out (hwnd stays null).
  MessageBoxSeen WaitMessageBox(DWORD timeoutMs = 5000);
  // Presses the box's OK button (or another button by id: IDYES, IDNO, ...) and waits until
  // the box is gone.
  void DismissBox(const MessageBoxSeen& box, int buttonId = IDOK);
  // Waits for a box, checks what it shows and who owns it, and dismisses it with OK (or the button
  // given).
  void ExpectBoxAndDismiss(const std::string& text, const std::string& caption, IconKind icon, HWND owner,
                           DWORD timeoutMs = 10000, int buttonId = IDOK);
  // Fails the test when a message box of the program shows up within `ms`.
  void ExpectNoMessageBox(DWORD ms = 400);
  // The message box currently shown, if any (hwnd null otherwise).
  MessageBoxSeen CurrentMessageBox();

  // --- the save-file dialog ---
  HWND WaitSaveDialog(DWORD timeoutMs = 30000);  // Wine's file dialog is slow to open on a busy machine
  HWND CurrentSaveDialog() const;  // null when none is shown
  // Fails the test when a save dialog shows up within `ms`.
  void ExpectNoSaveDialog(DWORD ms = 300);
  std::string SaveDialogCaption(HWND dlg) const;
  std::string SaveDialogFileName(HWND dlg) const;  // the file-name field's text
  void SaveAs(HWND dlg, const std::string& path);  // types the path, presses Save
  // An open dialog that takes several files: goes to `folder`, then types the names, each in
  // quotes, as Explorer puts a selection in the field, and presses Open.
  void ChooseFiles(HWND dlg, const std::string& folder, const std::vector<std::string>& names);
  void CancelSave(HWND dlg);

  // --- the process ---
  // Waits for the program to end; on a hang kills it, fails the test and returns -1.
  int WaitExit(DWORD timeoutMs = 5000);
  bool Running() const;
  HANDLE Process() const { return proc_.hProcess; }

  // --- the simulator's record ---
  std::vector<RecordLine> Record() const;
  // Texts of the D2XX calls ("FT_..."), in order.
  std::vector<std::string> FtCalls() const;
  // Texts of the record that start with `prefix`.
  std::vector<std::string> RecordTexts(const std::string& prefix = "") const;
  int CountCalls(const std::string& prefix) const { return (int)RecordTexts(prefix).size(); }
  // Waits until some record line starts with `prefix`.
  bool WaitRecord(const std::string& prefix, DWORD timeoutMs = 5000);

 private:
  std::string folder_;
  std::string recordPath_;
  PROCESS_INFORMATION proc_{};
  HWND main_ = nullptr;
};

// The clipboard's Unicode text as UTF-8, exactly (line ends and all); "<no text>" when it holds none.
std::string ClipboardText();
// Puts `utf8` on the clipboard as Unicode text, as another program would.
bool SetClipboardText(const std::string& utf8);

// Polls `cond` every few milliseconds until it holds or `timeoutMs` has passed.
bool WaitFor(const std::function<bool()>& cond, DWORD timeoutMs);

// Folder of the test programs and of the program under test (bin/), as a Windows path.
std::string BinFolder();

}  // namespace kavrel_test
