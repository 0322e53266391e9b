// The progress display of an extraction: the bar and the text beside the adapter status, while
// the transfer runs, when it finished, and after it was stopped or failed.
#include <algorithm>
#include <regex>

#include "extraction.h"

namespace kavrel_test {
namespace {

// Pieces of the text are separated by a middle dot, or by a line break where the line is full.
const std::string kDot = "(?: \xC2\xB7 |\n)";

class ExtractProgress : public ExtractionTest {
 protected:
  std::string Text() const { return ControlText(kIdProgressText); }
  bool BarShown() const { return IsWindowVisible(Control(kIdProgress)) != 0; }
  int BarPosition() const { return (int)SendMessageA(Control(kIdProgress), WM_USER + 8 /* PBM_GETPOS */, 0, 0); }
  void ExpectCleared() {
    EXPECT_TRUE(WaitFor([&] { return !BarShown() && Text().empty(); }, 2000))
        << "bar shown: " << BarShown() << ", text: " << Text();
  }
};

TEST_F(ExtractProgress, NothingShowsBeforeATransfer) {
  ASSERT_TRUE(Launch());
  EXPECT_FALSE(BarShown());
  EXPECT_EQ(Text(), "");
}

// A paced console (about 30 MB/s) with one packet sent damaged three times.
TEST_F(ExtractProgress, ShowsHowFarHowFastHowLongAndTheResendsThenClearsOnStop) {
  ASSERT_TRUE(Launch("packet_delay_us=2000;damage=5:datax3"));
  ConnectOk();
  StartExtraction(kGameCube, PathInFolder("progress.iso"));
  const std::regex running("(\\d+)%" + kDot + "(\\d+) / 1460 MB" + kDot + "(\\d+\\.\\d) MB/s" + kDot +
                           "(\\d+) (min|s) left" + kDot + "3 resends");
  std::smatch m;
  std::string text;
  ASSERT_TRUE(WaitFor([&] { return std::regex_match(text = Text(), m, running); }, 20000)) << "text: " << text;
  EXPECT_TRUE(BarShown());
  EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 1) << "two lines are all the room there is: " << text;
  const int percent = std::stoi(m[1]);
  const double speed = std::stod(m[3]);
  EXPECT_GT(speed, 5.0);
  EXPECT_LT(speed, 100.0);
  EXPECT_NEAR(BarPosition() / 100, percent, 2) << "the bar counts ten-thousandths";
  EXPECT_GE(std::stoi(m[2]), percent * 1460 / 100 - 15) << "megabytes done against percent";

  // The speed and the time left change at most once a second.
  std::string lastFigures = std::string(m[3]) + std::string(m[4]);
  DWORD lastChange = GetTickCount();
  DWORD shortest = MAXDWORD;
  int changes = 0;
  const DWORD end = GetTickCount() + 4000;
  while (GetTickCount() < end) {
    text = Text();
    if (std::regex_match(text, m, running)) {
      std::string figures = std::string(m[3]) + std::string(m[4]);
      if (figures != lastFigures) {
        if (changes++ > 0) shortest = std::min<DWORD>(shortest, GetTickCount() - lastChange);
        lastChange = GetTickCount();
        lastFigures = figures;
      }
    }
    Sleep(20);
  }
  if (changes > 1) {
    EXPECT_GE(shortest, 800u);
  }

  ClickButton(kIdStop);
  ExpectBoxAndDismiss("DVD Extract operation stopped", "DVD Stopped", IconKind::None, nullptr);
  ExpectCleared();
}

TEST_F(ExtractProgress, FinishedShowsTheTotalTimeAndAverageSpeed) {
  ASSERT_TRUE(Launch());
  ConnectOk();
  StartExtraction(kGameCube, PathInFolder("done.iso"));
  ASSERT_TRUE(WaitFinished(120000));
  const std::regex done("Done in \\d+ s" + kDot + "average \\d+\\.\\d\\d MB/s");
  std::string text;
  EXPECT_TRUE(WaitFor([&] { return std::regex_match(text = Text(), done); }, 2000)) << "text: " << text;
  EXPECT_FALSE(BarShown());
  // The next extraction starts from an empty display.
  HWND dlg = OpenSaveDialog(kGameCube);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(Text(), "");
  CancelSave(dlg);
}

TEST_F(ExtractProgress, AFailedTransferClearsTheDisplay) {
  ASSERT_TRUE(Launch("tail_mode=short;timeout_cap_ms=50"));
  ConnectOk();
  StartExtraction(kGameCube, PathInFolder("failed.iso"));
  ExpectBoxAndDismiss("Error: USB Transmit Error", "USB Error", IconKind::Error, nullptr, 120000);
  ExpectCleared();
}

}  // namespace
}  // namespace kavrel_test
