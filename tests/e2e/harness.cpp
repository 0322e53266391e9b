// The end-to-end harness: starting the program beside the simulated adapter, acting on its
// windows as a user does, and reading what they show and what the simulator recorded.
#include "harness.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace kavrel_test {
namespace {

constexpr int kMessageBoxTextId = 0xFFFF;  // the static that holds a message box's text
constexpr int kSaveFileNameId = 0x47C;     // the file-name field of the save dialog (cmb13)
constexpr int kSaveFileNameEditId = 0x480; // the same field in the older layout (edt1)
constexpr DWORD kSendTimeoutMs = 5000;

// Texts read off the screen, as UTF-8 (the progress text has a middle dot).
std::string Narrow(const std::wstring& w) {
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), &s[0], n, nullptr, nullptr);
  return s;
}

std::string ClassOf(HWND h) {
  char cls[64] = "";
  GetClassNameA(h, cls, sizeof cls);
  return cls;
}

std::string TextOf(HWND h) {
  wchar_t buf[1024] = L"";
  GetWindowTextW(h, buf, 1024);
  return Narrow(buf);
}

// Text of item `index` of a list box or combo box of another process.
std::string ItemText(HWND control, UINT lenMsg, UINT textMsg, int index) {
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutW(control, lenMsg, index, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &len)) return "<no answer>";
  if ((LRESULT)len < 0) return "<no item>";
  // The program may insert a line between the two questions, so that the item at `index` is then
  // a longer one: the buffer holds any line the program writes (pieces of at most 512 characters),
  // not only the length just told.
  std::vector<wchar_t> buf(std::max<size_t>(len * 2 + 16, 4096), L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(control, textMsg, index, (LPARAM)buf.data(), SMTO_ABORTIFHUNG, kSendTimeoutMs, &got);
  return Narrow(buf.data());
}

std::vector<HWND> TopWindowsOf(DWORD pid) {
  struct Ctx { DWORD pid; std::vector<HWND> out; } ctx{pid, {}};
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner == c->pid) c->out.push_back(h);
        return TRUE;
      },
      (LPARAM)&ctx);
  return ctx.out;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

HWND DirectChild(HWND parent, int id, const char* cls) {
  for (HWND c : ChildrenOf(parent))
    if ((GetDlgCtrlID(c) & 0xFFFF) == id && _stricmp(ClassOf(c).c_str(), cls) == 0) return c;
  return nullptr;
}

bool IsMessageBox(HWND h) {
  return IsWindowVisible(h) && ClassOf(h) == "#32770" && DirectChild(h, kMessageBoxTextId, "Static");
}

// Kind of icon shown in the rectangle, told by the colours on the screen: the error icon is
// mostly red, the information icon blue, the warning icon yellow.
IconKind IconOnScreen(const RECT& r) {
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return IconKind::Unknown;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  int red = 0, blue = 0, yellow = 0;
  const auto* px = static_cast<const unsigned char*>(bits);  // B, G, R, x
  for (int i = 0; i < w * h; i++, px += 4) {
    int b = px[0], g = px[1], rr = px[2];
    if (rr > 150 && g < 100 && b < 100) red++;
    if (b > 150 && rr < 100) blue++;
    if (rr > 150 && g > 150 && b < 100) yellow++;
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  int enough = w * h / 20;
  if (red >= enough && red > blue && red > yellow) return IconKind::Error;
  if (blue >= enough && blue > red && blue > yellow) return IconKind::Information;
  if (yellow >= enough && yellow > red && yellow > blue) return IconKind::Warning;
  return IconKind::Unknown;
}

// The box's icon: a visible SS_ICON static among its children; none when there is no such static.
IconKind IconOf(HWND box, DWORD timeoutMs) {
  HWND icon = nullptr;
  for (HWND c : ChildrenOf(box)) {
    LONG style = GetWindowLongA(c, GWL_STYLE);
    if (_stricmp(ClassOf(c).c_str(), "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(c)) {
      icon = c;
      break;
    }
  }
  // Wine keeps the icon static of a box without icon, empty. A box that is busy being shown may
  // not answer at once: ask again until it does.
  if (!icon) return IconKind::None;
  DWORD_PTR handle = 0;
  bool answered = WaitFor(
      [&] { return SendMessageTimeoutA(icon, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &handle) != 0; },
      timeoutMs);
  if (answered && !handle) return IconKind::None;
  // The box may not be on top or painted yet, and what lies below it (a progress bar, a selected
  // line) has colours too: read only where the box is the window on top, and only a kind seen
  // twice in a row.
  IconKind kind = IconKind::Unknown, previous = IconKind::Unknown;
  WaitFor(
      [&] {
        RECT r;
        if (!GetWindowRect(icon, &r)) return true;
        POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        HWND top = WindowFromPoint(centre);
        if (!top || GetAncestor(top, GA_ROOT) != box) {
          previous = IconKind::Unknown;
          return false;
        }
        kind = IconOnScreen(r);
        bool settled = kind != IconKind::Unknown && kind == previous;
        previous = kind;
        if (!settled) Sleep(30);
        return settled;
      },
      timeoutMs);
  return kind;
}

std::string Win32Error(const char* what) {
  char buf[64];
  snprintf(buf, sizeof buf, " (error %lu)", GetLastError());
  return std::string(what) + buf;
}

void RemoveFolderContents(const std::string& folder) {
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA((folder + "\\*").c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = fd.cFileName;
    if (name == "." || name == "..") continue;
    std::string path = folder + "\\" + name;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      RemoveFolderContents(path);
      RemoveDirectoryA(path.c_str());
    } else {
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
    }
  } while (FindNextFileA(f, &fd));
  FindClose(f);
}

// The parent's environment without the simulator's variables, then `extra` ("NAME=value" each).
std::vector<char> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<char> block;
  bool namesDatServer = false;
  char* env = GetEnvironmentStringsA();
  for (const char* p = env; *p; p += strlen(p) + 1) {
    if (strncmp(p, "KAVREL_SIM_", 11) == 0) continue;
    if (strncmp(p, "KAVREL_REDUMP_URL=", 18) == 0) namesDatServer = true;
    block.insert(block.end(), p, p + strlen(p) + 1);
  }
  FreeEnvironmentStringsA(env);
  std::vector<std::string> all = extra;
  // No test's program ever reaches Redump: without a server of the test's own, File > Get Redump
  // DATs… goes to a port on this machine where nothing listens.
  if (!namesDatServer) all.push_back("KAVREL_REDUMP_URL=http://127.0.0.1:1/");
  for (const std::string& e : all) block.insert(block.end(), e.c_str(), e.c_str() + e.size() + 1);
  block.push_back('\0');
  return block;
}

// Under Xvfb there is no window manager. Wine then waits 2 s for one whenever a framed window
// is hidden (every dismissed message box). Run the program as unmanaged windows instead; the
// setting is Wine's own, per program, and read when the program starts.
class UnmanagedWindows : public ::testing::Environment {
 public:
  void SetUp() override {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\KavrelDVD.exe\\X11 Driver", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
      RegCloseKey(key);
    }
  }
};
::testing::Environment* const kUnmanagedWindows = ::testing::AddGlobalTestEnvironment(new UnmanagedWindows);

// A dialog template whose one control has a class that does not exist: creating it fails.
std::vector<WORD> DialogThatCannotBeCreated() {
  std::vector<WORD> t;
  auto dword = [&](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  dword(WS_POPUP);  // style
  dword(0);         // extended style
  for (WORD w : {1, 0, 0, 100, 100}) t.push_back(w);  // one item; x, y, cx, cy
  for (WORD w : {0, 0, 0}) t.push_back(w);            // no menu, the dialog class, no caption
  if (t.size() % 2) t.push_back(0);                    // items start on a DWORD
  dword(WS_CHILD | WS_VISIBLE);
  dword(0);
  for (WORD w : {0, 0, 50, 14, 100}) t.push_back(w);  // x, y, cx, cy, id
  for (const wchar_t* c = L"NoSuchWindowClass"; *c; c++) t.push_back((WORD)*c);
  t.push_back(0);
  t.push_back(0);  // no text
  t.push_back(0);  // no creation data
  return t;
}

}  // namespace

const char* IconName(IconKind kind) {
  switch (kind) {
    case IconKind::None: return "none";
    case IconKind::Error: return "error";
    case IconKind::Information: return "information";
    case IconKind::Warning: return "warning";
    default: return "unknown";
  }
}

std::string BinFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.find_last_of('\\'));
}

bool WaitFor(const std::function<bool()>& cond, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (cond()) return true;
    if (GetTickCount() - start >= timeoutMs) return cond();
    Sleep(15);
  }
}

void ProgramTest::SetUp() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  std::string root = BinFolder();
  root = root.substr(0, root.find_last_of('\\')) + "\\e2e-tmp";
  CreateDirectoryA(root.c_str(), nullptr);
  folder_ = root + "\\" + name;
  CreateDirectoryA(folder_.c_str(), nullptr);
  RemoveFolderContents(folder_);
  recordPath_ = folder_ + "\\record.txt";
}

void ProgramTest::TearDown() {
  if (proc_.hProcess) {
    if (WaitForSingleObject(proc_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(proc_.hProcess, 99);
      WaitForSingleObject(proc_.hProcess, 5000);
    }
    CloseHandle(proc_.hProcess);
    CloseHandle(proc_.hThread);
    proc_ = PROCESS_INFORMATION{};
  }
  // The program must never use the adapter against the library's rules, in any test.
  for (const std::string& v : RecordTexts("VIOLATION")) ADD_FAILURE() << "simulator saw: " << v;
  // A passed test leaves nothing behind (its images take gigabytes); a failed one keeps its files,
  // and so does every test when KAVREL_KEEP_TEST_FILES is set (to look at an image or a record).
  const char* keep = getenv("KAVREL_KEEP_TEST_FILES");
  if (!HasFailure() && !(keep && *keep)) RemoveFolderContents(folder_);
}

bool ProgramTest::Launch(const std::string& simConfig, Layout layout, int showCommand) {
  std::string bin = BinFolder();
  std::string exe = bin + "\\KavrelDVD.exe";
  if (layout != Layout::BesideSimulator) {
    std::string exeFolder = folder_;
    if (layout == Layout::DllOnlyInCurrentDirectory) {
      // The program in a folder of its own; the simulator in the working directory only.
      exeFolder = folder_ + "\\program";
      CreateDirectoryA(exeFolder.c_str(), nullptr);
      if (!CopyFileA((bin + "\\ftd2xx.dll").c_str(), (folder_ + "\\ftd2xx.dll").c_str(), FALSE)) {
        ADD_FAILURE() << Win32Error("cannot copy the simulator");
        return false;
      }
    }
    std::string copy = exeFolder + "\\KavrelDVD.exe";
    if (!CopyFileA(exe.c_str(), copy.c_str(), FALSE)) {
      ADD_FAILURE() << Win32Error(("cannot copy " + exe).c_str());
      return false;
    }
    exe = copy;
    if (layout == Layout::WithoutDialog) {
      std::vector<WORD> broken = DialogThatCannotBeCreated();
      HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
      if (!update ||
          !UpdateResourceA(update, RT_DIALOG, "IDD_MAIN", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), broken.data(),
                           (DWORD)(broken.size() * sizeof(WORD))) ||
          !EndUpdateResourceA(update, FALSE)) {
        ADD_FAILURE() << Win32Error("cannot replace the dialog template");
        return false;
      }
    }
    const char* variant = layout == Layout::PartialDll               ? "partial"
                          : layout == Layout::DllWithoutLatencyTimer ? "nolatency"
                          : layout == Layout::InTestFolder           ? ""
                                                                     : nullptr;
    if (variant) {
      std::string dll = bin + (*variant ? std::string("\\") + variant : std::string()) + "\\ftd2xx.dll";
      if (!CopyFileA(dll.c_str(), (folder_ + "\\ftd2xx.dll").c_str(), FALSE)) {
        ADD_FAILURE() << Win32Error(("cannot copy " + dll).c_str());
        return false;
      }
    }
  }
  std::vector<char> env = ChildEnvironment({"KAVREL_SIM_CONFIG=" + simConfig, "KAVREL_SIM_RECORD=" + recordPath_});
  std::string cmd = "\"" + exe + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  if (showCommand >= 0) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = (WORD)showCommand;
  }
  // On a busy machine Wine now and then fails to start a process at all (ERROR_INTERNAL_ERROR,
  // before the program runs a line): that start is tried once more.
  auto start = [&] {
    return CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, env.data(), folder_.c_str(), &si, &proc_);
  };
  bool started = start();
  if (!started && GetLastError() == ERROR_INTERNAL_ERROR) {
    printf("  (Wine did not start %s: error %lu; trying once more)\n", exe.c_str(), GetLastError());
    Sleep(1000);
    started = start();
  }
  if (!started) {
    ADD_FAILURE() << Win32Error(("cannot start " + exe).c_str());
    proc_ = PROCESS_INFORMATION{};
    return false;
  }
  if (layout == Layout::WithoutDialog) return true;
  bool found = WaitFor(
      [&] {
        for (HWND h : TopWindowsOf(proc_.dwProcessId))
          if (IsWindowVisible(h) && ClassOf(h) == "#32770" && TextOf(h) == kMainCaption) {
            main_ = h;
            return true;
          }
        return !Running();
      },
      15000);
  if (!found || !main_) {
    DWORD code = 0;
    if (!Running()) GetExitCodeProcess(proc_.hProcess, &code);
    if (Running())
      ADD_FAILURE() << "the main window did not appear";
    else
      ADD_FAILURE() << "the program ended (exit code " << code << ") before its main window appeared";
    return false;
  }
  return true;
}

bool ProgramTest::Running() const {
  return proc_.hProcess && WaitForSingleObject(proc_.hProcess, 0) == WAIT_TIMEOUT;
}

void ProgramTest::MenuCommand(int id) { PostMessageA(main_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

HWND ProgramTest::WaitMenu(DWORD timeoutMs) {
  HWND menu = nullptr;
  WaitFor(
      [&] {
        for (HWND h : TopWindowsOf(proc_.dwProcessId))
          if (IsWindowVisible(h) && ClassOf(h) == "#32768") menu = h;
        return menu != nullptr;
      },
      timeoutMs);
  return menu;
}

void ProgramTest::MenuByKeys(char menuLetter, char itemLetter) {
  PostMessageA(main_, WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)menuLetter);
  if (!WaitMenu()) {
    ADD_FAILURE() << "Alt+" << menuLetter << " opened no menu";
    return;
  }
  ChooseMenuItem(itemLetter);
}

void ProgramTest::ClickControl(int id, bool rightButton) {
  SetForegroundWindow(main_);
  RECT r;
  ASSERT_TRUE(GetWindowRect(Control(id), &r)) << "no control " << id;
  // Absolute mouse coordinates run from 0 to 65535 over the primary screen.
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT input[3] = {};
  for (INPUT& i : input) i.type = INPUT_MOUSE;
  input[0].mi.dx = ((r.left + r.right) / 2) * 65535 / (width - 1);
  input[0].mi.dy = ((r.top + r.bottom) / 2) * 65535 / (height - 1);
  input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  input[1].mi.dwFlags = rightButton ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  input[2].mi.dwFlags = rightButton ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  EXPECT_EQ(SendInput(3, input, sizeof input[0]), 3u) << Win32Error("SendInput");
}

void ProgramTest::PressCtrlKey(WORD key) {
  INPUT input[4] = {};
  const WORD keys[4] = {VK_CONTROL, key, key, VK_CONTROL};
  for (int i = 0; i < 4; i++) {
    input[i].type = INPUT_KEYBOARD;
    input[i].ki.wVk = keys[i];
    input[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
  }
  EXPECT_EQ(SendInput(4, input, sizeof input[0]), 4u) << Win32Error("SendInput");
}

void ProgramTest::ClickButton(int id) {
  PostMessageA(main_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)Control(id));
}

void ProgramTest::SelectMethod(int index) {
  DWORD_PTR r = 0;
  SendMessageTimeoutA(Control(kIdMethod), CB_SETCURSEL, index, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &r);
  // A user's pick also tells the dialog, as the list box does on a mouse choice.
  PostMessageA(main_, WM_COMMAND, MAKEWPARAM(kIdMethod, CBN_SELCHANGE), (LPARAM)Control(kIdMethod));
}

void ProgramTest::CloseBox() { PostMessageA(main_, WM_CLOSE, 0, 0); }

void ProgramTest::AltF4() { PostMessageA(main_, WM_SYSCOMMAND, SC_CLOSE, 0); }

std::string ProgramTest::ControlText(int id) const { return TextOf(Control(id)); }

std::string ProgramTest::StatusLabel() const { return ControlText(kIdStatus); }

// All item texts of a list or combo box, by its count, length and text messages.
static std::vector<std::string> Items(HWND control, UINT countMsg, UINT lenMsg, UINT textMsg) {
  DWORD_PTR n = 0;
  SendMessageTimeoutW(control, countMsg, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &n);
  std::vector<std::string> out;
  for (int i = 0; i < (int)n; i++) out.push_back(ItemText(control, lenMsg, textMsg, i));
  return out;
}

// The window may add or re-wrap lines between two of the messages that read the list item by item,
// so a read counts once the next one finds the same lines.
std::vector<std::string> ProgramTest::LogLines() const {
  const HWND log = Control(kIdLog);
  std::vector<std::string> lines = Items(log, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
  for (int reads = 0; reads < 50; reads++) {
    std::vector<std::string> again = Items(log, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
    if (again == lines) break;
    lines = std::move(again);
  }
  return lines;
}

std::vector<std::string> ProgramTest::MethodItems() const {
  return Items(Control(kIdMethod), CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

int ProgramTest::MethodSelection() const {
  DWORD_PTR r = 0;
  SendMessageTimeoutW(Control(kIdMethod), CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &r);
  return (int)(LRESULT)r;
}

bool ProgramTest::WaitStatus(const std::string& text, DWORD timeoutMs) {
  return WaitFor([&] { return StatusLabel() == text; }, timeoutMs);
}

bool ProgramTest::WaitLog(const std::vector<std::string>& lines, DWORD timeoutMs) {
  return WaitFor([&] { return LogLines() == lines; }, timeoutMs);
}

MessageBoxSeen ProgramTest::CurrentMessageBox() {
  MessageBoxSeen seen;
  if (!proc_.hProcess) return seen;
  for (HWND h : TopWindowsOf(proc_.dwProcessId)) {
    if (h == main_ || !IsMessageBox(h)) continue;
    seen.hwnd = h;
    seen.caption = TextOf(h);
    seen.text = TextOf(DirectChild(h, kMessageBoxTextId, "Static"));
    seen.owner = GetWindow(h, GW_OWNER);
    seen.icon = IconOf(h, 2000);
    return seen;
  }
  return seen;
}

MessageBoxSeen ProgramTest::WaitMessageBox(DWORD timeoutMs) {
  MessageBoxSeen seen;
  WaitFor(
      [&] {
        seen = CurrentMessageBox();
        return seen.hwnd != nullptr;
      },
      timeoutMs);
  if (!seen.hwnd) ADD_FAILURE() << "no message box within " << timeoutMs << " ms";
  return seen;
}

void ProgramTest::DismissBox(const MessageBoxSeen& box, int buttonId) {
  if (!box.hwnd) return;
  HWND button = GetDlgItem(box.hwnd, buttonId);
  if (!button) {
    ADD_FAILURE() << "the box \"" << box.caption << "\" has no button " << buttonId;
    return;
  }
  PostMessageA(box.hwnd, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), (LPARAM)button);
  if (!WaitFor([&] { return !IsWindow(box.hwnd) || !IsWindowVisible(box.hwnd); }, 5000))
    ADD_FAILURE() << "the box \"" << box.caption << "\" did not go away";
}

void ProgramTest::ExpectBoxAndDismiss(const std::string& text, const std::string& caption, IconKind icon,
                                      HWND owner, DWORD timeoutMs, int buttonId) {
  MessageBoxSeen box = WaitMessageBox(timeoutMs);
  ASSERT_TRUE(box.hwnd != nullptr) << "expected the box \"" << text << "\"";
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.caption, caption);
  EXPECT_STREQ(IconName(box.icon), IconName(icon));
  EXPECT_EQ(box.owner, owner);
  DismissBox(box, buttonId);
}

void ProgramTest::ExpectNoMessageBox(DWORD ms) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MessageBoxSeen seen = CurrentMessageBox();
    if (seen.hwnd) {
      ADD_FAILURE() << "unexpected message box \"" << seen.caption << "\": " << seen.text;
      return;
    }
    Sleep(20);
  }
}

HWND ProgramTest::CurrentSaveDialog() const {
  for (HWND h : TopWindowsOf(proc_.dwProcessId))
    if (h != main_ && IsWindowVisible(h) && ClassOf(h) == "#32770" &&
        (GetDlgItem(h, kSaveFileNameId) || GetDlgItem(h, kSaveFileNameEditId)))
      return h;
  return nullptr;
}

HWND ProgramTest::WaitSaveDialog(DWORD timeoutMs) {
  HWND dlg = nullptr;
  WaitFor([&] { return (dlg = CurrentSaveDialog()) != nullptr; }, timeoutMs);
  if (!dlg) ADD_FAILURE() << "no save dialog within " << timeoutMs << " ms";
  return dlg;
}

void ProgramTest::ExpectNoSaveDialog(DWORD ms) {
  if (WaitFor([&] { return CurrentSaveDialog() != nullptr; }, ms)) ADD_FAILURE() << "unexpected save dialog";
}

std::string ProgramTest::SaveDialogCaption(HWND dlg) const { return TextOf(dlg); }

// The save dialog's file-name field: an edit inside a combo (inside a ComboBoxEx), or a plain edit.
static HWND FileNameField(HWND dlg) {
  HWND field = GetDlgItem(dlg, kSaveFileNameId);
  if (!field) field = GetDlgItem(dlg, kSaveFileNameEditId);
  for (int depth = 0; depth < 3 && field && _stricmp(ClassOf(field).c_str(), "Edit") != 0; depth++) {
    HWND inner = GetWindow(field, GW_CHILD);
    HWND edit = nullptr;
    for (HWND c = inner; c; c = GetWindow(c, GW_HWNDNEXT))
      if (_stricmp(ClassOf(c).c_str(), "Edit") == 0 || _stricmp(ClassOf(c).c_str(), "ComboBox") == 0) {
        edit = c;
        break;
      }
    field = edit;
  }
  return field;
}

// Asked with WM_GETTEXT: GetWindowText gives another process's edit only the text it was made with.
std::string ProgramTest::SaveDialogFileName(HWND dlg) const {
  HWND field = dlg ? FileNameField(dlg) : nullptr;
  wchar_t text[1024] = L"";
  DWORD_PTR r = 0;
  if (field) SendMessageTimeoutW(field, WM_GETTEXT, 1024, (LPARAM)text, SMTO_ABORTIFHUNG, kSendTimeoutMs, &r);
  return Narrow(text);
}

void ProgramTest::SaveAs(HWND dlg, const std::string& path) {
  if (!dlg) return;
  HWND field = FileNameField(dlg);
  if (!field) {
    ADD_FAILURE() << "the save dialog has no file-name field";
    return;
  }
  DWORD_PTR r = 0;
  SendMessageTimeoutA(field, WM_SETTEXT, 0, (LPARAM)path.c_str(), SMTO_ABORTIFHUNG, kSendTimeoutMs, &r);
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dlg, IDOK));
}

void ProgramTest::ChooseFiles(HWND dlg, const std::string& folder, const std::vector<std::string>& names) {
  HWND field = dlg ? FileNameField(dlg) : nullptr;
  if (!field) {
    ADD_FAILURE() << "the open dialog has no file-name field";
    return;
  }
  // A folder typed and opened is gone to: the dialog then shows it in a new view of its own (the
  // field is emptied before, so it tells nothing). A dialog that opened in that folder (the last
  // one used) keeps its view.
  HWND view = FindWindowExA(dlg, nullptr, "SHELLDLL_DefView", nullptr);
  SaveAs(dlg, folder);
  WaitFor(
      [&] {
        HWND now = FindWindowExA(dlg, nullptr, "SHELLDLL_DefView", nullptr);
        return now && now != view && TextOf(field).empty();
      },
      3000);
  std::string quoted;
  for (const std::string& name : names) quoted += (quoted.empty() ? "\"" : " \"") + name + "\"";
  SaveAs(dlg, quoted);
}

void ProgramTest::CancelSave(HWND dlg) {
  if (!dlg) return;
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(dlg, IDCANCEL));
}

int ProgramTest::WaitExit(DWORD timeoutMs) {
  if (!proc_.hProcess) return -1;
  if (WaitForSingleObject(proc_.hProcess, timeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(proc_.hProcess, 99);
    WaitForSingleObject(proc_.hProcess, 5000);
    ADD_FAILURE() << "the program did not end within " << timeoutMs << " ms";
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(proc_.hProcess, &code);
  return (int)code;
}

std::vector<RecordLine> ProgramTest::Record() const {
  std::vector<RecordLine> out;
  std::ifstream in(recordPath_.c_str());
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    RecordLine r;
    size_t a = line.find(' ');
    size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos) {
      r.text = line;  // not in the usual form: keep it whole, so that it is seen
    } else {
      r.time = line.substr(0, a);
      r.thread = line.substr(a + 1, b - a - 1);
      r.text = line.substr(b + 1);
    }
    out.push_back(r);
  }
  return out;
}

std::vector<std::string> ProgramTest::RecordTexts(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const RecordLine& r : Record())
    if (r.text.compare(0, prefix.size(), prefix) == 0) out.push_back(r.text);
  return out;
}

std::vector<std::string> ProgramTest::FtCalls() const { return RecordTexts("FT_"); }

bool ProgramTest::WaitRecord(const std::string& prefix, DWORD timeoutMs) {
  return WaitFor([&] { return !RecordTexts(prefix).empty(); }, timeoutMs);
}

std::string ClipboardText() {
  std::string text = "<no text>";
  if (!WaitFor([] { return OpenClipboard(nullptr) != 0; }, 2000)) return "<clipboard busy>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = Narrow(std::wstring(wide, wcsnlen(wide, GlobalSize(data) / sizeof(wchar_t))));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// A clipboard opened without a window cannot be given data: a hidden window of the test's own,
// on a thread that answers its messages, as any program's window does (the next program to empty
// the clipboard tells its owner, and waits for the answer).
static HWND ClipboardOwner() {
  static HWND owner = [] {
    struct Start {
      HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      HWND window = nullptr;
    };
    Start* start = new Start;  // the thread lives as long as the test program: never freed
    CloseHandle(CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          Start* s = static_cast<Start*>(p);
          s->window = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
          SetEvent(s->ready);
          MSG msg;
          while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
          return 0;
        },
        start, 0, nullptr));
    WaitForSingleObject(start->ready, 5000);
    return start->window;
  }();
  return owner;
}

bool SetClipboardText(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, n * sizeof(wchar_t));
  if (!memory) return false;
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, static_cast<wchar_t*>(GlobalLock(memory)), n);
  GlobalUnlock(memory);
  if (!WaitFor([] { return OpenClipboard(ClipboardOwner()) != 0; }, 2000)) {
    GlobalFree(memory);
    return false;
  }
  const bool put = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  if (!put) GlobalFree(memory);
  return put;
}

}  // namespace kavrel_test
