// The log list's text read back for the clipboard: lines broken into pieces to fit the list come
// back whole, and a line the sorted list put between two pieces of another ("Finished Extracting
// Game") follows that line. On a list of the log's width in a window of the test's own. And the
// width a piece may take, at each display scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/log_view.h"
#include "app/resource.h"

namespace {

class LogView : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(dialog_);
    // The log's size and style (app.rc): 167 dialog units wide, sorted.
    CreateWindowW(L"LISTBOX", L"", WS_CHILD | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT, 0, 0, 250,
                  110, dialog_, (HMENU)(INT_PTR)IDC_LOG, NULL, NULL);
    ASSERT_TRUE(GetDlgItem(dialog_, IDC_LOG));
  }
  void TearDown() override { DestroyWindow(dialog_); }

  int Count() const { return (int)SendDlgItemMessageW(dialog_, IDC_LOG, LB_GETCOUNT, 0, 0); }

  HWND dialog_ = NULL;
};

const wchar_t kLong[] =
    L"Redump: not in the DAT of 2022-05-22 (no known good dump matches) \u00B7 a DAT without serials cannot tell "
    L"a bad dump from an unknown disc";
const wchar_t kSha1[] = L"SHA-1: 3eabe739dfdeaab8bca9cc1f8d3cb366f764fa5f";

TEST_F(LogView, LinesComeBackAsTheyWereWritten) {
  EXPECT_EQ(LogText(dialog_), L"") << "an empty log";
  InsertWrappedLogLine(dialog_, 0, L"Gamecube Game Selected");
  const int shaPieces = InsertWrappedLogLine(dialog_, 1, kSha1);
  const int longPieces = InsertWrappedLogLine(dialog_, 1 + shaPieces, kLong);
  ASSERT_GE(shaPieces, 2) << "the checksum fits the list: nothing is put together";
  ASSERT_GE(longPieces, 3);
  ASSERT_EQ(Count(), 1 + shaPieces + longPieces);
  const std::wstring whole = std::wstring(L"Gamecube Game Selected\r\n") + kSha1 + L"\r\n" + kLong;
  EXPECT_EQ(LogText(dialog_), whole);

  // A line of its own between the pieces of each wrapped line, as the sorted list may place one.
  SendDlgItemMessageW(dialog_, IDC_LOG, LB_INSERTSTRING, 1 + shaPieces + 1, (LPARAM)L"Finished Extracting Game");
  SendDlgItemMessageW(dialog_, IDC_LOG, LB_INSERTSTRING, 2, (LPARAM)L"Resending Packet 5");
  EXPECT_EQ(LogText(dialog_), std::wstring(L"Gamecube Game Selected\r\n") + kSha1 + L"\r\nResending Packet 5\r\n" +
                                  kLong + L"\r\nFinished Extracting Game");
}

// The room a piece of a log line may take at 100, 125, 150 and 200 % scale: the list's width (the
// log's at that scale) less the scroll bar the list shows at that scale and a margin of 4 pixels at
// 96 DPI, scaled. The test runs at the system's DPI, so a figure taken at the system's scale instead
// of the list's fails the rows of the other scales.
TEST(LogPieceWidth, LeavesTheScrollBarAndMarginOfTheListsScale) {
  const struct {
    UINT dpi;
    int listWidth;
    int margin;
  } kCases[] = {{96, 250, 4}, {120, 312, 5}, {144, 375, 6}, {192, 500, 8}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("at " + std::to_string(c.dpi) + " DPI");
    const int bar = GetSystemMetricsForDpi(SM_CXVSCROLL, c.dpi);
    EXPECT_EQ(LogPieceWidth(c.listWidth, c.dpi), c.listWidth - bar - c.margin);
  }
  EXPECT_NE(GetSystemMetricsForDpi(SM_CXVSCROLL, 96), GetSystemMetricsForDpi(SM_CXVSCROLL, 192))
      << "the scroll bar keeps its width at any scale: the table cannot tell one scale's from another's";
}

}  // namespace
