// Copying the log, for a forum post or a bug report: "Copy All" on the log's right-click menu and
// Ctrl+C in the log put its lines on the clipboard as Unicode text, each as it was written (a
// line too wide for the list, shown in pieces, whole again), CRLF between them.
#include <stdio.h>

#include <algorithm>

#include "extraction.h"

namespace kavrel_test {
namespace {

const char kBefore[] = "what the clipboard held before";

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

// The clipboard's text once it no longer holds `before`.
std::string ClipboardChangedFrom(const std::string& before, DWORD timeoutMs = 5000) {
  std::string text = before;
  WaitFor([&] { return (text = ClipboardText()) != before; }, timeoutMs);
  return text;
}

using ShellLogCopy = ExtractionTest;

// After a whole extraction (its verdict line, with a character beyond Latin-1, too wide for the
// list): the right-click menu's "Copy All", then Ctrl+C with the log clicked. An empty log copies
// nothing.
TEST_F(ShellLogCopy, CopyAllAndCtrlCPutTheLogOnTheClipboard) {
  ASSERT_TRUE(Launch("record=off;damage=5:data"));
  ASSERT_TRUE(SetClipboardText(kBefore));
  ClickControl(kIdLog);
  PressCtrlKey('C');
  Sleep(500);
  EXPECT_EQ(ClipboardText(), kBefore) << "an empty log changed the clipboard";

  ConnectOk();
  StartExtraction(kGameCube, PathInFolder("disc.iso"));
  ASSERT_TRUE(WaitFinished(120000));
  std::vector<std::string> expected = {kStatusLine[kGameCube], "Resending Packet 5", kPleaseWait};
  for (const std::string& line : DumpLines(kGameCube, kGameCubeSums, kWindowNoDatLine)) expected.push_back(line);
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(WithoutFinished(log), expected);
  ASSERT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("    ", 0) == 0; }))
      << "no line is wrapped in the list";
  for (const std::string& line : log) printf("  | %s\n", line.c_str());

  ClickControl(kIdLog, true);
  ASSERT_TRUE(WaitMenu()) << "no menu on a right click in the log";
  ChooseMenuItem('a');
  const std::string copied = ClipboardChangedFrom(kBefore);
  printf("Copy All put on the clipboard:\n%s\n", copied.c_str());
  std::vector<std::string> lines = SplitCrLf(copied);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kFinished), 1) << copied;
  lines.erase(std::remove(lines.begin(), lines.end(), kFinished), lines.end());
  EXPECT_EQ(lines, expected) << "the clipboard does not hold the log's lines as written";
  EXPECT_EQ(copied.find('\n') == std::string::npos ? 0 : std::count(copied.begin(), copied.end(), '\n'),
            std::count(copied.begin(), copied.end(), '\r'))
      << "a line end other than CRLF";

  ASSERT_TRUE(SetClipboardText(kBefore));
  ClickControl(kIdLog);
  PressCtrlKey('C');
  EXPECT_EQ(ClipboardChangedFrom(kBefore), copied) << "Ctrl+C in the log";
}

// While another program holds the clipboard the copy cannot be made: a box says so, and the
// clipboard keeps what it held. (Here while an extraction runs: a stopped one empties the log.)
TEST_F(ShellLogCopy, AClipboardHeldElsewhereIsSaid) {
  ASSERT_TRUE(Launch("packets=50;tail=0;stall=7;timeout_cap_ms=300"));
  ConnectOk();
  StartExtraction(kGameCube, PathInFolder("disc.iso"));
  ASSERT_TRUE(WaitFor([&] { return LogLines().size() >= 3; }, 10000));
  ASSERT_TRUE(SetClipboardText(kBefore));
  ASSERT_TRUE(OpenClipboard(nullptr));
  ClickControl(kIdLog);
  PressCtrlKey('C');
  MessageBoxSeen box = WaitMessageBox();
  CloseClipboard();
  ASSERT_TRUE(box.hwnd);
  const std::string said = "The log could not be put on the clipboard (error ";
  EXPECT_EQ(box.text.substr(0, said.size()), said) << box.text;
  EXPECT_NE(box.text.find("): another program may be holding it. Try again."), std::string::npos) << box.text;
  EXPECT_EQ(box.caption, "Copy All");
  EXPECT_EQ(box.icon, IconKind::Error) << IconName(box.icon);
  EXPECT_EQ(box.owner, MainDialog());
  DismissBox(box);
  EXPECT_EQ(ClipboardText(), kBefore);
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("DVD Extract operation stopped", "DVD Stopped", IconKind::None, nullptr, 5000);
}

}  // namespace
}  // namespace kavrel_test
