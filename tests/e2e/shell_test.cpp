// The main window and its commands, driven from outside the program: what the user sees at
// start, the menu, leaving the program every way there is, Connect twice, Stop Extract.
#include "harness.h"

namespace kavrel_test {
namespace {

using ShellTest = ProgramTest;

TEST_F(ShellTest, WindowAtStart) {
  ASSERT_TRUE(Launch());
  HWND dlg = MainDialog();
  char cls[64] = "";
  GetClassNameA(dlg, cls, sizeof cls);
  EXPECT_STREQ(cls, "#32770");
  EXPECT_EQ(StatusLabel(), kNotConnected);
  EXPECT_EQ(ControlText(kIdStatusCaption), "Adapter Status:");
  EXPECT_EQ(ControlText(kIdExtract), "Extract DVD");
  EXPECT_EQ(ControlText(kIdStop), "Stop Extract");
  EXPECT_EQ(MethodItems(),
            (std::vector<std::string>{"Gamecube Game", "Wii Single Layer", "Wii Dual Layer", "Auto (detects the disc)"}));
  EXPECT_EQ(MethodSelection(), CB_ERR);
  EXPECT_EQ(ControlText(kIdMethod), "");
  EXPECT_TRUE(LogLines().empty());
  // No control is ever disabled.
  for (int id : {kIdExtract, kIdStop, kIdLog, kIdMethod}) EXPECT_TRUE(IsWindowEnabled(Control(id))) << id;
  EXPECT_TRUE(GetMenu(dlg) != nullptr) << "the window has no menu bar";
  // Nothing touches the adapter before Connect.
  ExpectNoMessageBox(200);
  EXPECT_TRUE(FtCalls().empty());
}

// The menu bar is attached at run time and takes its height from the client area: the window must
// grow by it, or the lowest controls (the two lines of progress text) are cut off.
TEST_F(ShellTest, EveryControlLiesWithinTheClientArea) {
  ASSERT_TRUE(Launch());
  RECT client;
  ASSERT_TRUE(GetClientRect(MainDialog(), &client));
  struct Seen {
    HWND dialog;
    RECT client;
    int controls;
  } seen = {MainDialog(), client, 0};
  EnumChildWindows(
      MainDialog(),
      [](HWND control, LPARAM param) -> BOOL {
        Seen* s = (Seen*)param;
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(NULL, s->dialog, (POINT*)&r, 2);
        char text[64] = "";
        GetWindowTextA(control, text, sizeof text);
        EXPECT_TRUE(r.left >= s->client.left && r.top >= s->client.top && r.right <= s->client.right &&
                    r.bottom <= s->client.bottom)
            << "control " << GetDlgCtrlID(control) << " \"" << text << "\" at " << r.left << "," << r.top << "-"
            << r.right << "," << r.bottom << " outside the client area 0,0-" << s->client.right << ","
            << s->client.bottom;
        s->controls++;
        return TRUE;
      },
      (LPARAM)&seen);
  EXPECT_GE(seen.controls, 9);
}

// The menu as a user reaches it from the keyboard: Alt+F, X is File > Exit.
TEST_F(ShellTest, FileExitFromTheMenu) {
  ASSERT_TRUE(Launch());
  MenuByKeys('f', 'x');
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_TRUE(FtCalls().empty());
}

// Alt+U, C is USB > Connect.
TEST_F(ShellTest, UsbConnectFromTheMenu) {
  ASSERT_TRUE(Launch());
  MenuByKeys('u', 'c');
  EXPECT_TRUE(WaitStatus(kConnected));
  EXPECT_EQ(FtCalls(), kSetupCalls);
}

// There is no keyboard handling of a dialog: Tab keeps the focus where it is, Enter and Escape
// neither press a button nor close the window.
TEST_F(ShellTest, TabEnterAndEscapeDoNothing) {
  ASSERT_TRUE(Launch());
  DWORD thread = GetWindowThreadProcessId(MainDialog(), nullptr);
  auto focus = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
  };
  ASSERT_TRUE(WaitFor([&] { return focus() == Control(kIdExtract); }, 2000)) << "the first tab stop has the focus";
  for (WPARAM key : {VK_TAB, VK_RETURN, VK_ESCAPE}) {
    PostMessageA(Control(kIdExtract), WM_KEYDOWN, key, 1);
    PostMessageA(Control(kIdExtract), WM_KEYUP, key, 0xC0000001);
  }
  ExpectNoMessageBox();
  EXPECT_TRUE(Running());
  EXPECT_EQ(focus(), Control(kIdExtract));
  EXPECT_TRUE(LogLines().empty());
}

// Started minimised, as from a shortcut set so, the window follows the show command.
TEST_F(ShellTest, FollowsTheShowCommandItIsStartedWith) {
  ASSERT_TRUE(Launch("", Layout::BesideSimulator, SW_SHOWMINNOACTIVE));
  EXPECT_TRUE(WaitFor([&] { return IsIconic(MainDialog()) != FALSE; }, 2000));
}

// Without its window the program says so in the only window it shows, and ends with code 0.
TEST_F(ShellTest, DialogThatCannotBeCreated) {
  ASSERT_TRUE(Launch("", Layout::WithoutDialog));
  MessageBoxSeen box = WaitMessageBox();
  ASSERT_TRUE(box.hwnd);
  EXPECT_EQ(box.text, "Error: Failed to create dialog");
  EXPECT_EQ(box.caption, "ERROR");
  EXPECT_STREQ(IconName(box.icon), IconName(IconKind::Error));
  EXPECT_EQ(box.owner, nullptr);
  int windows = 0;
  for (HWND h = GetTopWindow(NULL); h; h = GetWindow(h, GW_HWNDNEXT)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == GetProcessId(Process()) && IsWindowVisible(h)) windows++;
  }
  EXPECT_EQ(windows, 1) << "the box is the only window";
  DismissBox(box);
  EXPECT_EQ(WaitExit(), 0);
}

// Picking a method or clicking the log changes nothing by itself.
TEST_F(ShellTest, MethodAndLogNotificationsDoNothing) {
  ASSERT_TRUE(Launch());
  for (int i = 0; i < 3; i++) {
    SelectMethod(i);
    EXPECT_EQ(MethodSelection(), i);
  }
  PostMessageA(MainDialog(), WM_COMMAND, MAKEWPARAM(kIdLog, LBN_SELCHANGE), (LPARAM)Control(kIdLog));
  PostMessageA(MainDialog(), WM_COMMAND, MAKEWPARAM(kIdLog, LBN_DBLCLK), (LPARAM)Control(kIdLog));
  ExpectNoMessageBox();
  EXPECT_TRUE(Running());
  EXPECT_EQ(StatusLabel(), kNotConnected);
  EXPECT_TRUE(LogLines().empty());
  EXPECT_TRUE(FtCalls().empty());
}

// ---- Leaving the program ----

enum class ExitWay { FileExit, CloseBox, AltF4 };

struct ExitCase {
  const char* name;
  ExitWay way;
  bool connected;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ShellExit : public ProgramTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ShellExit, EndsWithCodeZeroAndClosesTheAdapterOnceIfOpen) {
  const ExitCase& c = GetParam();
  ASSERT_TRUE(Launch());
  if (c.connected) {
    Connect();
    ASSERT_TRUE(WaitStatus(kConnected));
  }
  switch (c.way) {
    case ExitWay::FileExit: MenuCommand(kIdMenuExit); break;
    case ExitWay::CloseBox: CloseBox(); break;
    case ExitWay::AltF4: AltF4(); break;
  }
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(CountCalls("FT_Close"), c.connected ? 1 : 0);
  if (!c.connected) {
    EXPECT_TRUE(FtCalls().empty());
  }
}

const ExitCase kExitCases[] = {
    {"FileExitBeforeConnect", ExitWay::FileExit, false}, {"CloseBoxBeforeConnect", ExitWay::CloseBox, false},
    {"AltF4BeforeConnect", ExitWay::AltF4, false},       {"FileExitAfterConnect", ExitWay::FileExit, true},
    {"CloseBoxAfterConnect", ExitWay::CloseBox, true},   {"AltF4AfterConnect", ExitWay::AltF4, true},
};

INSTANTIATE_TEST_SUITE_P(Ways, ShellExit, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& i) { return std::string(i.param.name); });

// ---- Connect twice ----

TEST_F(ShellTest, ConnectWhileConnectedLeavesTheAdapterAlone) {
  ASSERT_TRUE(Launch());
  Connect();
  ASSERT_TRUE(WaitStatus(kConnected));
  size_t callsBefore = FtCalls().size();

  Connect();
  ExpectBoxAndDismiss("Device Already Open", "", IconKind::None, nullptr);

  ExpectNoMessageBox(200);
  EXPECT_EQ(FtCalls().size(), callsBefore);
  EXPECT_EQ(StatusLabel(), kConnected);
  // Still connected and still usable: exit closes the adapter once.
  MenuCommand(kIdMenuExit);
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(CountCalls("FT_Close"), 1);
}

// ---- Stop Extract ----

TEST_F(ShellTest, StopBeforeConnectAsksForAConnection) {
  ASSERT_TRUE(Launch());
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("You must first connect USB Kavrel in USB Menu", "Error", IconKind::Information, MainDialog());
  ExpectNoMessageBox(200);
  EXPECT_TRUE(Running());
  EXPECT_EQ(StatusLabel(), kNotConnected);
  EXPECT_TRUE(FtCalls().empty());
}

TEST_F(ShellTest, StopAfterConnectPurgesTwiceAndSendsStop) {
  ASSERT_TRUE(Launch());
  Connect();
  ASSERT_TRUE(WaitStatus(kConnected));
  ClickButton(kIdStop);
  ASSERT_TRUE(WaitRecord("FT_Write"));
  std::vector<std::string> expected = kSetupCalls;
  // The command's own purge, then the stop request's purge and the stop byte.
  for (const char* c : {"FT_Purge 1 -> 0", "FT_Purge 2 -> 0", "FT_Purge 1 -> 0", "FT_Purge 2 -> 0", "FT_Write ba -> 0 sent=1"})
    expected.push_back(c);
  EXPECT_EQ(FtCalls(), expected);
  ExpectNoMessageBox(200);
  EXPECT_TRUE(Running());
}

}  // namespace
}  // namespace kavrel_test
