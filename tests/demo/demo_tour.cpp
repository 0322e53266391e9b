// A short scripted tour of the program for the README's run command on a machine without a
// display: connect, pick "Auto", extract a GameCube disc from the simulated console (slowed to
// a few seconds, with one damaged packet), and save a screenshot during and after the extraction
// and of the log's right-click menu; then verify the image just written (File > Verify Image…),
// with a screenshot during and after, and convert it to an RVZ (File > Convert Image…), with a
// screenshot during and after; the same disc saved as RVZ by Auto, while the RVZ is written and
// after; last, a Connect that fails because another program holds
// the adapter, and the USB menu.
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

// Saves the screen as <folder>\<name>.bmp and prints its path, once the program has painted what
// changed (its windows repaint on the program's own time: a box just shown may still be blank).
void Shot(const std::string& folder, const char* name) {
  Sleep(300);
  const std::string path = folder + "\\" + name + ".bmp";
  EXPECT_TRUE(SaveScreen(path));
  printf("screenshot: %s\n", path.c_str());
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
  Shot(folder, "during-extraction");
  ASSERT_TRUE(WaitFinished(300000));
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).rfind("Done in", 0) == 0; }, 5000));
  // The user scrolls down to the checksums and the Redump verdict.
  HWND log = Control(kIdLog);
  SendMessageA(log, LB_SETTOPINDEX, (WPARAM)(SendMessageA(log, LB_GETCOUNT, 0, 0) - 1), 0);
  EXPECT_TRUE(WaitFor([&] { return SendMessageA(log, LB_GETTOPINDEX, 0, 0) > 0; }, 2000)) << "the log did not scroll";
  Shot(folder, "after-extraction");
  // A right click in the log: its menu copies the whole log.
  ClickControl(kIdLog, true);
  EXPECT_TRUE(WaitMenu()) << "no menu on a right click in the log";
  Shot(folder, "log-menu");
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
  Shot(folder, "during-verification");
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).rfind("Done in", 0) == 0; }, 60000));
  Shot(folder, "after-verification");

  // File > Convert Image… on the same image: the save dialog offers an RVZ beside it.
  const std::string rvz = PathInFolder("demo.rvz");
  MenuCommand(kIdMenuConvertImage);
  open = WaitSaveDialog();
  ASSERT_TRUE(open) << "no open dialog";
  SaveAs(open, image);
  HWND save = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (save = CurrentSaveDialog()) != nullptr && save != open; }, 30000))
      << "no save dialog for the RVZ";
  Shot(folder, "convert-save-dialog");
  SaveAs(save, rvz);
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).find(" MB") != std::string::npos; }, 30000))
      << "no progress shown during the conversion";
  Shot(folder, "during-conversion");
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).rfind("Done in", 0) == 0; }, 120000));
  // Scrolled down to the checksums read back and the end.
  SendMessageA(log, LB_SETTOPINDEX, (WPARAM)(SendMessageA(log, LB_GETCOUNT, 0, 0) - 1), 0);
  Shot(folder, "after-conversion");
  MenuCommand(kIdMenuExit);
  EXPECT_EQ(WaitExit(10000), 0);
  DeleteFileA(image.c_str());
  DeleteFileA(rvz.c_str());

  // The same disc saved as RVZ by Auto: the raw image it is received into becomes the RVZ at the
  // end, and only the RVZ and its record are left.
  TearDown();
  SetUp();
  ASSERT_TRUE(Launch(""));
  ConnectOk();
  const std::string dumped = PathInFolder("dumped.rvz");
  StartExtraction(kAuto, dumped);
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).rfind("Writing the RVZ image", 0) == 0; }, 300000))
      << "the RVZ was not written";
  Shot(folder, "writing-rvz");
  ASSERT_TRUE(WaitFinished(300000));
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).rfind("Done in", 0) == 0; }, 5000));
  HWND dumpLog = Control(kIdLog);
  SendMessageA(dumpLog, LB_SETTOPINDEX, (WPARAM)(SendMessageA(dumpLog, LB_GETCOUNT, 0, 0) - 1), 0);
  Shot(folder, "after-rvz-dump");
  MenuCommand(kIdMenuExit);
  EXPECT_EQ(WaitExit(10000), 0);
  DeleteFileA(dumped.c_str());

  // A Wii disc in the console while "Gamecube Game" is chosen: stopped after its first block, and
  // extracted again as "Wii Single Layer" once the question is answered Yes.
  TearDown();
  SetUp();
  ASSERT_TRUE(Launch("disc=wii;game_id=RKDP01"));
  ConnectOk();
  StartExtraction(kGameCube, image);
  MessageBoxSeen box = WaitMessageBox(10000);
  ASSERT_TRUE(box.hwnd) << "no Wrong Disc box";
  Shot(folder, "wrong-disc");
  DismissBox(box, IDYES);
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).find(" MB") != std::string::npos; }, 30000))
      << "the Wii extraction did not start";
  Shot(folder, "wrong-disc-yes");
  MenuCommand(kIdMenuExit);
  EXPECT_EQ(WaitExit(10000), 0);

  // Connect while another program holds the adapter: the box says so below its first line.
  TearDown();
  SetUp();
  ASSERT_TRUE(Launch("open_status=3"));
  Connect();
  MessageBoxSeen failed = WaitMessageBox(10000);
  ASSERT_TRUE(failed.hwnd) << "no USB ERROR box";
  Shot(folder, "connect-in-use");
  DismissBox(failed);
  // The USB menu: Connect, and the check of a disc without saving an image.
  PostMessageA(MainDialog(), WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)'u');
  EXPECT_TRUE(WaitMenu()) << "Alt+U opened no menu";
  Shot(folder, "usb-menu");
  for (int i = 0; i < 2; i++) PostMessageA(MainDialog(), WM_KEYDOWN, VK_ESCAPE, 0);
  MenuCommand(kIdMenuExit);
  EXPECT_EQ(WaitExit(10000), 0);
}

}  // namespace
}  // namespace kavrel_test
