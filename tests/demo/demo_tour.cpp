// A short scripted tour of the program for the README's run command on a machine without a
// display: connect, pick "Auto", extract a GameCube disc from the simulated console (slowed to
// a few seconds, with one damaged packet), and save a screenshot during and after the extraction
// and of the log's right-click menu; then verify the image just written (File > Verify Image…),
// with a screenshot during and after; last, a Connect that fails because another program holds
// the adapter.
// The screenshots go to the folder named by KAVREL_DEMO_SHOTS (Windows path) as BMP files.
#include <stdio.h>

#include "e2e/extraction.h"

namespace kavrel_test {
namespace {

// Saves the whole screen as a 24-bit BMP.
bool SaveScreen(const std::string& path) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(NULL);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  GdiFlush();
  const DWORD stride = (DWORD)((w * 3 + 3) & ~3), size = stride * (DWORD)h;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + size;
  bool ok = false;
  if (FILE* f = fopen(path.c_str(), "wb")) {
    ok = fwrite(&fh, sizeof fh, 1, f) == 1 && fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
         fwrite(bits, 1, size, f) == size;
    ok = fclose(f) == 0 && ok;
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(NULL, screen);
  return ok;
}

using DemoTour = ExtractionTest;

TEST_F(DemoTour, ConnectPickAMethodAndExtract) {
  const char* shots = getenv("KAVREL_DEMO_SHOTS");
  const std::string folder = shots && *shots ? shots : Folder();
  ASSERT_TRUE(Launch("packet_delay_us=500;damage=4000:data"));
  ConnectOk();
  const std::string image = PathInFolder("demo.iso");
  StartExtraction(kAuto, image);
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const std::string& line : LogLines())
          if (line.rfind("Resending Packet", 0) == 0) return true;
        return false;
      },
      30000))
      << "no resend line";
  // Once the speed is known the progress text also tells the time left; the resend is counted.
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string text = ControlText(kIdProgressText);
        return text.find(" left") != std::string::npos && text.find("1 resend") != std::string::npos;
      },
      30000))
      << "no time left or resend count shown";
  const std::string during = folder + "\\during-extraction.bmp";
  EXPECT_TRUE(SaveScreen(during));
  ASSERT_TRUE(WaitFinished(300000));
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).rfind("Done in", 0) == 0; }, 5000));
  // The user scrolls down to the checksums and the Redump verdict.
  HWND log = Control(kIdLog);
  SendMessageA(log, LB_SETTOPINDEX, (WPARAM)(SendMessageA(log, LB_GETCOUNT, 0, 0) - 1), 0);
  EXPECT_TRUE(WaitFor([&] { return SendMessageA(log, LB_GETTOPINDEX, 0, 0) > 0; }, 2000)) << "the log did not scroll";
  Sleep(300);  // the list repaints on the program's own time
  const std::string after = folder + "\\after-extraction.bmp";
  EXPECT_TRUE(SaveScreen(after));
  printf("screenshot: %s\nscreenshot: %s\n", during.c_str(), after.c_str());
  // A right click in the log: its menu copies the whole log.
  ClickControl(kIdLog, true);
  EXPECT_TRUE(WaitMenu()) << "no menu on a right click in the log";
  Sleep(300);
  const std::string menu = folder + "\\log-menu.bmp";
  EXPECT_TRUE(SaveScreen(menu));
  printf("screenshot: %s\n", menu.c_str());
  ChooseMenuItem('a');
  EXPECT_TRUE(WaitFor([&] { return ClipboardText().rfind(kStatusLine[kGameCube], 0) == 0; }, 5000))
      << "Copy All put no log on the clipboard";

  // File > Verify Image… on the image just written: its record lies beside it.
  MenuCommand(kIdMenuVerifyImage);
  HWND open = WaitSaveDialog();
  ASSERT_TRUE(open) << "no open dialog";
  SaveAs(open, image);
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).find(" left") != std::string::npos; }, 30000))
      << "no time left shown during the verification";
  const std::string verifying = folder + "\\during-verification.bmp";
  EXPECT_TRUE(SaveScreen(verifying));
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).rfind("Done in", 0) == 0; }, 60000));
  Sleep(300);
  const std::string verified = folder + "\\after-verification.bmp";
  EXPECT_TRUE(SaveScreen(verified));
  printf("screenshot: %s\nscreenshot: %s\n", verifying.c_str(), verified.c_str());
  MenuCommand(kIdMenuExit);
  EXPECT_EQ(WaitExit(10000), 0);
  DeleteFileA(image.c_str());

  // A Wii disc in the console while "Gamecube Game" is chosen: stopped after its first block, and
  // extracted again as "Wii Single Layer" once the question is answered Yes.
  TearDown();
  SetUp();
  ASSERT_TRUE(Launch("disc=wii;game_id=RKDP01"));
  ConnectOk();
  StartExtraction(kGameCube, image);
  MessageBoxSeen box = WaitMessageBox(10000);
  ASSERT_TRUE(box.hwnd) << "no Wrong Disc box";
  const std::string wrong = folder + "\\wrong-disc.bmp";
  EXPECT_TRUE(SaveScreen(wrong));
  printf("screenshot: %s\n", wrong.c_str());
  DismissBox(box, IDYES);
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).find(" MB") != std::string::npos; }, 30000))
      << "the Wii extraction did not start";
  const std::string again = folder + "\\wrong-disc-yes.bmp";
  EXPECT_TRUE(SaveScreen(again));
  printf("screenshot: %s\n", again.c_str());
  MenuCommand(kIdMenuExit);
  EXPECT_EQ(WaitExit(10000), 0);

  // Connect while another program holds the adapter: the box says so below its first line.
  TearDown();
  SetUp();
  ASSERT_TRUE(Launch("open_status=3"));
  Connect();
  MessageBoxSeen failed = WaitMessageBox(10000);
  ASSERT_TRUE(failed.hwnd) << "no USB ERROR box";
  const std::string inUse = folder + "\\connect-in-use.bmp";
  EXPECT_TRUE(SaveScreen(inUse));
  printf("screenshot: %s\n", inUse.c_str());
  DismissBox(failed);
  MenuCommand(kIdMenuExit);
  EXPECT_EQ(WaitExit(10000), 0);
}

}  // namespace
}  // namespace kavrel_test
