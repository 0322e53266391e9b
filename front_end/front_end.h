// The one way up from the workers and the adapter link to whoever runs them: the window
// (KavrelDVD.exe) or the console program (kavrel.exe). Each of those fills one table of functions
// and hands it over with SetFrontEnd before any worker starts; the workers and the adapter link
// call the functions below, never the window or the console themselves.
//
// Threads: the table is set once, on the program's first thread, and read-only afterwards. The
// calls come from the worker thread, except the adapter link's, which come from whichever thread
// uses the adapter. The front end's functions must be safe for that.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>

// How a job ended, for the progress display (the taskbar button, the final text, the exit code).
enum ExtractionEnd {
  END_FAILED = 1,    // a box told the user why
  END_STOPPED = 2,   // "Stop Extract", Ctrl+C
  END_FINISHED = 3,  // the whole job is done: for an extraction, the whole image is on the disk
};

// A log line's position meaning "append": the sorted log's appending message, which files the
// line by its order ("Finished Extracting Game").
constexpr int LOG_APPEND = -1;

// A box's buttons and icon, and the button pressed: the values of Windows' MessageBox, so the
// window passes them on as they are.
constexpr unsigned BOX_OK = 0x0;
constexpr unsigned BOX_YES_NO = 0x4;
constexpr unsigned BOX_TYPE_MASK = 0xF;
constexpr unsigned BOX_ICON_ERROR = 0x10;
constexpr unsigned BOX_ICON_WARNING = 0x30;
constexpr unsigned BOX_ICON_INFORMATION = 0x40;
constexpr int BOX_OK_PRESSED = 1;
constexpr int BOX_YES = 6;
constexpr int BOX_NO = 7;

// Whose box a box is: the main window's (the user's own omissions, the adapter's set-up), or the
// worker's own, which leaves the main window usable while it shows.
enum BoxOwner { BOX_OWNED = 1, BOX_UNOWNED = 0 };

// What the image's path chooser said.
enum ImageChoice { IMAGE_CHOSEN = 1, IMAGE_CANCELLED = 0, IMAGE_PATH_TOO_LONG = -1 };

struct FrontEnd {
  // A log line (UTF-8) inserted at `position` from the top, or appended (LOG_APPEND). Returns how
  // many lines of the log it took (a window may break a long line into pieces).
  int (*logLine)(int position, const char* utf8);
  // The log starts afresh.
  void (*clearLog)();
  // A job counted in bytes starts: `totalBytes` in all, over `images` files (0: one file or a disc).
  void (*progressBegin)(uint64_t totalBytes, int images);
  // How far it is: bytes done, packets asked again (an extraction), the image being read (from 1;
  // 0 for one file or a disc). Called a few times a second at most.
  void (*progress)(uint64_t doneBytes, uint32_t resends, int image);
  // The whole image was received and is being forced to the disk, which can take seconds.
  void (*writingToDisk)();
  // What a job that counts no bytes is doing ("Downloading the GameCube DAT…"); "" clears it.
  void (*jobText)(const char* utf8);
  // The job ended.
  void (*end)(ExtractionEnd end);
  // A message box's text and caption (ANSI: the system's code page, UTF-8 here); returns the
  // button (BOX_OK_PRESSED, BOX_YES, BOX_NO). A question is BOX_YES_NO: the Wrong Disc question.
  int (*box)(const char* text, const char* caption, unsigned style, BoxOwner owner);
  // The adapter failed during a transfer; its box was shown. The window ends the application.
  void (*deviceFailed)();
  // The extraction goes on with another method (the Wrong Disc question answered Yes).
  void (*methodChanged)(int method);
  // The image's path for an extraction that was given none (`record`: the record's path for a disc
  // checked without saving it): the save dialog.
  ImageChoice (*chooseImage)(char* path, size_t size, bool record);
  // How the user gets Redump's DATs with this program, as the workers' lines name it (UTF-8): the
  // window's menu item, the console program's command.
  const char* datsCommand;
};

// The program's first thread, before any worker starts.
void SetFrontEnd(const FrontEnd* frontEnd);

// Nonzero while a worker exists. Set by whoever starts it, cleared by the worker as its last act.
extern std::atomic<int> g_workerActive;
// Set while a verification or a download runs to ask it to stop ("Stop Extract", Ctrl+C); that
// worker tests it between its steps. Cleared by whoever starts a worker.
extern std::atomic<int> g_cancelWork;
// Nonzero once the program is ending (the window's Exit, a failed adapter): boxes would vanish
// with the process, so none is shown and questions are answered No. Set by any thread.
extern std::atomic<int> g_appEnding;

// The calls the workers and the adapter link make. Any thread as above.
int LogLine(int position, const char* utf8);
void ClearLog();
void ReportBegin(uint64_t totalBytes, int images = 0);
// Cheap enough for every packet: passed on only when the last report is old enough.
void ReportProgress(uint64_t doneBytes, uint32_t resends = 0, int image = 0);
// The next image of several begins: passed on at once, so the count never lags.
void ReportImageBegin(uint64_t doneBytes, int image);
void ReportWritingToDisk();
void ReportJobText(const char* utf8);
void ReportEnd(ExtractionEnd end);
// A box; 0 without showing one once the program is ending.
int ShowBox(const char* text, const char* caption, unsigned style, BoxOwner owner = BOX_UNOWNED);
void ReportDeviceFailed();
void ReportMethodChanged(int method);
ImageChoice ChooseImagePath(char* path, size_t size, bool record);
// The front end's way to Redump's DATs ("File > Get Redump DATs…", "kavrel dats").
const char* DatsCommand();
