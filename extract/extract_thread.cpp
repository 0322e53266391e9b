// The extraction worker: one thread per press of "Extract DVD" (or "Check Disc Without Saving…",
// or a kavrel dump or check).
//
// It checks the connection and the method, asks for the output file, runs the console handshake,
// then receives the packets and the tail and writes the image. A disc checked without saving it
// runs the same way, but no image file is ever made: only its record, when one was asked for, is
// written at the end. A disc refused for the method
// chosen may be extracted again at once with the method that fits it: the same worker goes back to
// the handshake with that method and the same file; under "Auto" it does so on its own, without
// asking, as soon as the disc shows which method fits it. It owns the output file and the
// packet buffer and releases both on every way out; the file is always closed and forgotten before
// g_workerActive is cleared, so the next worker never meets this one's stream. It reports its log
// lines, its progress, its failures (boxes of its own, with no owner window, so the main dialog
// stays usable) and the Wrong Disc question through the front end, the window's or the console
// program's. While the console is at work it keeps the system from sleeping. It ends its thread
// (EndThisThread) on every way out.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../adapter/adapter.h"
#include "../front_end/front_end.h"
#include "../platform/clock.h"
#include "../platform/files.h"
#include "../platform/threads.h"
#include "../platform/wake_lock.h"
#include "../report/dump_record.h"
#include "../platform/paths.h"
#include "../verify/hash_pipeline.h"
#include "disc_check.h"
#include "dump_report.h"
#include "extract.h"
#include "image_file.h"
#include "image_target.h"
#include "protocol.h"
#include "request_stop.h"
#include "rvz_dump.h"

std::atomic<int> g_transferRunning{0};
std::atomic<int> g_stopRequested{0};
// The output image of the current extraction; null while none is open.
static FILE* g_outFile = nullptr;
// The disc check of the current transfer (TransferPackets' own), whose DAT lookup every way out
// frees; null outside the packet phase.
static DiscCheck* g_discCheck = nullptr;
// After a stop, the console is taken to be done sending once the line stayed quiet this long.
static const uint32_t kDrainQuietMs = 200;
static const uint32_t kDrainLimitMs = 5000;
// The console's replies are waited for in reads this long, up to TIMEOUT_HANDSHAKE_MS in all, so
// that a stop is heard within one of them. Short reads rather than one long read woken by the stop:
// both systems' libraries keep a read time-out alike, while waking a pending read would need a
// means of its own on each.
static const uint32_t kReplyReadMs = 100;

// "Auto" was chosen for the current extraction, and what it found so far (worker only).
static bool g_auto = false;
static AutoTrail g_autoTrail;

static const char kRecordPathTooLong[] =
    "Error: The path is too long. The record needs a path of at most 259 characters: choose a shorter folder or "
    "file name.";
static const char kPathTooLong[] =
    "Error: The path is too long. The image and its record (-dumpinfo.txt) need paths of at most "
    "259 characters: choose a shorter folder or file name.";

// The image's path for the current extraction (the system's code page: UTF-8 here); for a disc
// checked without saving it, the record's ("" for none).
static char g_fileName[PATH_BYTES];
// The current extraction writes no image (the output file stays null throughout).
static bool g_checkOnly = false;
// A dump asked for as RVZ (rvz_dump.h): the RVZ's path ("" for a dump to an ISO). The current run
// receives a GameCube disc into the raw image beside it (g_fileName), or a Wii disc into the ISO
// beside it.
static char g_rvzTarget[PATH_BYTES];
static bool g_receivingForRvz = false;
// Why the image is not the RVZ asked for (a Wii disc), for the log (said once) and the record; ""
// while the run receives for the RVZ.
static char g_isoNote[PATH_BYTES + 128];
static bool g_isoNoteSaid = false;
// The ISO beside the RVZ is this extraction's own: a file of that name found when a Wii disc is first
// sent there was the user's, and is never replaced.
static bool g_isoClaimed = false;

// Frees the current disc check's DAT lookup and forgets the check, which is gone once
// TransferPackets returns.
static void ReleaseDiscCheck() {
  if (!g_discCheck) return;
  EndDiscCheck(g_discCheck);
  g_discCheck = nullptr;
}

// The last steps of every way out, in this order. The packet buffers are the hashing ring's slots.
[[noreturn]] static void EndWorker(HashPipeline* hashing) {
  LetSystemSleep();
  if (g_outFile) {
    fclose(g_outFile);
    g_outFile = nullptr;
  }
  ReleaseDiscCheck();
  AbandonHashPipeline(hashing);
  g_workerActive.store(0);
  EndThisThread();
}

// A failure before the packet phase: the box, the time-outs back to normal; the log stays.
[[noreturn]] static void FailSetUp(const char* text, const char* caption) {
  ReportEnd(END_FAILED);
  ShowBox(text, caption, BOX_ICON_ERROR);
  SetAdapterTimeouts(TIMEOUT_NORMAL_MS, TIMEOUT_NORMAL_MS);
  EndWorker(nullptr);
}

// Every failure of the packet phase: the box, then an empty log, then the common close.
[[noreturn]] static void FailTransfer(HashPipeline* hashing, const char* text, const char* caption) {
  ReportEnd(END_FAILED);
  ShowBox(text, caption, BOX_ICON_ERROR);
  ClearLog();
  EndWorker(hashing);
}

// "Stop Extract" during the transfer, or before it began.
[[noreturn]] static void EndStopped(HashPipeline* hashing) {
  ReportEnd(END_STOPPED);
  ShowBox("DVD Extract operation stopped", "DVD Stopped", BOX_OK);
  ClearLog();
  EndWorker(hashing);
}

// The disc is not of the kind the running method reads: the console is stopped as "Stop Extract"
// stops it, and the image, which holds the first blocks of that disc, is removed.
static void StopAndRemoveImage() {
  PurgeAdapter();
  SendProtocolByte(BYTE_STOP);
  if (g_checkOnly) return;  // no image was made
  fclose(g_outFile);
  g_outFile = nullptr;
  RemoveFile(g_fileName);
}

// A dump to a path that names an RVZ receives into the raw image beside it; a Wii disc goes to the
// ISO beside it instead, which the log and the record say. `chosenNow`: g_fileName holds the path
// just chosen (not a restart's).
static void PlanRvzDump(const ExtractMethod& method, bool chosenNow) {
  if (chosenNow) {
    g_rvzTarget[0] = 0;
    g_isoNoteSaid = false;
    g_isoClaimed = false;
    if (NamesRvzImage(g_fileName)) snprintf(g_rvzTarget, sizeof g_rvzTarget, "%s", g_fileName);
  }
  g_isoNote[0] = 0;
  g_receivingForRvz = g_rvzTarget[0] && &method == &kExtractMethods[0];
  if (!g_rvzTarget[0]) return;
  const bool fits = g_receivingForRvz ? PartialImagePath(g_rvzTarget, g_fileName, sizeof g_fileName)
                                      : IsoBesidePath(g_rvzTarget, g_fileName, sizeof g_fileName);
  if (!fits) FailSetUp(kPathTooLong, "File Error");
  if (g_receivingForRvz) return;
  char name[PATH_BYTES];
  const char* slash = LastSeparator(g_fileName);
  PathToUtf8(slash ? slash + 1 : g_fileName, name, sizeof name);
  uint64_t existing = 0;
  if (!g_isoClaimed && FileSizeAt(g_fileName, &existing) && existing > 0) {
    char text[PATH_BYTES + 256];
    snprintf(text, sizeof text,
             "Error: this is a Wii disc, which is saved as an ISO image beside the RVZ image, but %s exists there. "
             "Move or rename it, then extract the disc again.",
             name);
    FailSetUp(text, "File Error");
  }
  g_isoClaimed = true;
  snprintf(g_isoNote, sizeof g_isoNote,
           "Wii disc: saved as an ISO image, %s (this version writes RVZ images of GameCube discs only)", name);
}

// Where the image goes, for an extraction: a path the system takes, a drive that can hold the
// image, and the file made. The record of the image it replaces goes, and the RVZ the user chose to
// replace (whose record it shares, even when a Wii disc goes to the ISO beside it).
static void OpenImage(const ExtractMethod& method, bool chosenNow) {
  PlanRvzDump(method, chosenNow);
  const bool rvz = g_receivingForRvz;
  const char* image = rvz ? g_rvzTarget : g_fileName;  // the record is the image's the user named
  // A path the system would not take is told as such, not as a file that cannot be opened.
  if (!PathFitsSystem(g_fileName) || !DumpRecordFits(image)) FailSetUp(kPathTooLong, "File Error");
  char refusal[384];
  if (!CheckImageTarget(g_fileName, ImageSize(method), refusal, sizeof refusal,
                        rvz ? LargestRvzBytes(ImageSize(method)) : 0, g_rvzTarget[0] ? g_rvzTarget : nullptr))
    FailSetUp(refusal, "File Error");
  if (g_outFile) {
    fclose(g_outFile);
    g_outFile = nullptr;
  }
  g_outFile = CreateOutputFile(g_fileName);
  if (!g_outFile) FailSetUp("Error: fopen file error", "File Error");
  RemoveDumpRecord(image);  // it described the image just replaced
  if (g_rvzTarget[0]) RemoveFile(g_rvzTarget);
}

// Auto cannot tell a disc with neither console's header: nothing is kept, and the user chooses.
[[noreturn]] static void EndUnknownDisc(HashPipeline* hashing) {
  StopAndRemoveImage();
  ReportEnd(END_FAILED);
  ShowBox("Auto cannot tell which disc this is: it has neither a GameCube nor a Wii header. Choose its method in "
          "the list and press \"Extract DVD\" again.",
          "Unknown Disc", BOX_ICON_ERROR);
  ClearLog();
  PurgeAdapter();  // whatever the console sent before it heard the stop
  EndWorker(hashing);
}

// Auto found the method that fits the disc: the console is stopped and, once quiet, the disc is
// extracted again into the same file at once, with no box. The list keeps "Auto". Returns the
// method's index, with the packet ring freed; a stop pressed meanwhile ends the worker as stopped.
static int RestartForAuto(HashPipeline* hashing, const DiscCheck& disc) {
  StopAndRemoveImage();
  AbandonHashPipeline(hashing);
  DrainAdapter(kDrainQuietMs, kDrainLimitMs);
  if (g_appEnding.load()) EndWorker(nullptr);  // the adapter failed while it was drained
  if (g_stopRequested.load()) EndStopped(nullptr);  // the console heard it: no new command
  ClearLog();
  return disc.rightMethod;
}

// The disc is not of the kind chosen. The box asks whether to extract the disc with the method
// that fits it. No ends the worker. Yes selects that method in the list and returns its index, with
// the packet ring freed and the console quiet, for a new extraction.
static int EndWrongDisc(HashPipeline* hashing, const DiscCheck& disc, const char* question) {
  StopAndRemoveImage();
  ReportEnd(END_FAILED);
  const int answer = ShowBox(question, "Wrong Disc", BOX_YES_NO | BOX_ICON_ERROR);
  ClearLog();
  if (answer != BOX_YES || g_appEnding.load()) {
    PurgeAdapter();  // whatever the console sent before it heard the stop
    EndWorker(hashing);
  }
  AbandonHashPipeline(hashing);
  // The rest of a packet the console was sending when the stop came would pass for its replies to
  // the next command.
  DrainAdapter(kDrainQuietMs, kDrainLimitMs);
  if (g_appEnding.load()) EndWorker(nullptr);  // the adapter failed while it was drained
  ReportMethodChanged(disc.rightMethod);
  g_auto = false;  // the user chose the method
  return disc.rightMethod;
}

// What the worker does with a disc the running method does not fit.
static int EndRefusedDisc(HashPipeline* hashing, const DiscCheck& disc, const char* question) {
  if (!g_auto) return EndWrongDisc(hashing, disc, question);
  if (disc.rightMethod < 0) EndUnknownDisc(hashing);
  // Auto only ever moves to a larger image; a disc that says otherwise is left to the user.
  if (ImageSize(kExtractMethods[disc.rightMethod]) <= ImageSize(*disc.method))
    return EndWrongDisc(hashing, disc, question);
  return RestartForAuto(hashing, disc);
}

// A stop during the handshake, or the program ending then (the window's Exit or close box): the
// console had its BYTE_STOP from the stop itself, and the image made for the dump, which holds
// nothing yet, goes. The window is left as after any stop.
[[noreturn]] static void EndStoppedInHandshake() {
  if (g_outFile) {
    fclose(g_outFile);
    g_outFile = nullptr;
    RemoveFile(g_fileName);
  }
  SetAdapterTimeouts(TIMEOUT_NORMAL_MS, TIMEOUT_NORMAL_MS);
  if (g_appEnding.load()) EndWorker(nullptr);  // nobody is left to tell
  EndStopped(nullptr);
}

// One reply byte of the handshake, waited for as one read of TIMEOUT_HANDSHAKE_MS would wait, in
// reads of kReplyReadMs (the adapter's read time-out while the replies are due). The wait is
// counted in the adapter's time-outs, as that one read's was, not by a clock of its own. A stop,
// or the program ending, ends the worker as stopped at once. The program's end is taken as it was
// before each read: a device error in the read ends the program too, but that is the handshake
// failing on its own, which keeps its image.
static XferResult AwaitReply(uint8_t* reply) {
  for (uint32_t waited = 0; waited < TIMEOUT_HANDSHAKE_MS; waited += kReplyReadMs) {
    const bool ending = g_appEnding.load();
    const XferResult r = AdapterRead(reply, 1);
    if (g_stopRequested.load() || ending) EndStoppedInHandshake();
    if (r != XFER_SHORT) return r;
  }
  return XFER_SHORT;
}

// Steps from the start of the worker to the console's second reply. `again` is -1 for a new
// extraction; after a refused disc it is the method to extract it with, into the file already
// chosen (no save dialog). Returns the chosen method; every other way out ends the thread.
static const ExtractMethod& SetUpAndHandshake(const ExtractJob& job, int again) {
  if (!g_connected.load()) {
    ShowBox("You must first connect USB Kavrel in USB Menu", "Error", BOX_ICON_INFORMATION, BOX_OWNED);
    EndWorker(nullptr);
  }
  int selection = again >= 0 ? again : job.method;
  if (selection < 0 || selection > METHOD_AUTO) {
    ShowBox("Please select an Extract Method", "Please Select", BOX_ICON_INFORMATION, BOX_OWNED);
    EndWorker(nullptr);
  }
  if (again < 0) {
    g_checkOnly = job.checkOnly;
    g_auto = selection == METHOD_AUTO;
    g_autoTrail.count = 0;
    if (g_auto) selection = 0;  // no disc is shorter than a GameCube image
  }
  const ExtractMethod& method = kExtractMethods[selection];
  LogInsert(0, "%s", method.statusText);

  if (again < 0 && !job.choosePath) {
    snprintf(g_fileName, sizeof g_fileName, "%s", job.path);
  } else if (again < 0) {
    const ImageChoice choice = ChooseImagePath(g_fileName, sizeof g_fileName, job.checkOnly);
    if (choice == IMAGE_PATH_TOO_LONG) FailSetUp(kPathTooLong, "File Error");
    if (choice != IMAGE_CHOSEN) {
      g_transferRunning.store(0);
      ClearLog();
      EndWorker(nullptr);
    }
  }
  // A stop that came during the set-up (the console's Ctrl+C while it connected) makes nothing.
  if (g_stopRequested.load()) EndStoppedInHandshake();
  // A check asks no drive for room and makes no file: its record is written at the end, in one go.
  if (!g_checkOnly)
    OpenImage(method, again < 0);
  else if (g_fileName[0] && !RecordPathFits(g_fileName))
    FailSetUp(kRecordPathTooLong, "File Error");

  // From here the console works for up to hours with nobody at the keyboard.
  KeepSystemAwake("extracting a disc");
  // A lost command byte shows as a missing first reply; a device that failed has said so already.
  XferResult sent;
  if (!SendCommandUnlessStopped(method.command, &sent)) EndStoppedInHandshake();
  if (sent == XFER_FAILED) FailSetUp("Error sending Extract DVD command", "USB Error");
  SetAdapterTimeouts(kReplyReadMs, TIMEOUT_HANDSHAKE_MS);
  uint8_t reply = 0;
  if (AwaitReply(&reply) != XFER_OK) FailSetUp("Error sending Extract DVD command", "USB Error");
  if (reply != BYTE_ACK) FailSetUp("DVD Extract Error. Exiting", "USB Error");
  LogInsert(1, "Extracting Game. Please Wait.");
  reply = 0;
  if (AwaitReply(&reply) != XFER_OK) FailSetUp("Error getting second response. Please check connection and retry", "USB Error");
  if (reply != BYTE_ACK) FailSetUp("2. Wrong reply from console. Exiting", "USB Error");
  return method;
}

// The whole disc is in the raw image: when an RVZ was asked for, it is made now, and the dump's
// report is the RVZ's. When it cannot be made, the raw image is kept as an ISO and reported as
// such, the log and a box say so, and the worker ends (stopped or failed: the RVZ asked for is not
// there). `dump` is the image's report.
static void FinishAsRequested(int ownLines, FinishedDump* dump) {
  static char format[96];  // the record's, until it is written
  const bool rvz = g_receivingForRvz;
  FormatText(format, sizeof format, rvz ? FORMAT_RVZ : FORMAT_ISO, DumpRvzSettings());
  if (g_isoNote[0]) {  // a Wii disc saved as the ISO beside the RVZ asked for
    dump->format = format;
    dump->fileBytes = dump->sizeBytes;
    dump->note = g_isoNote;
  }
  if (!rvz) return;
  ReportJobText("Writing the RVZ image\xE2\x80\xA6");
  RvzOutcome outcome;
  SaveRawImageAsRvz(g_fileName, g_rvzTarget, dump->sums, &outcome);
  if (outcome.end == CONVERT_DONE) {
    dump->imagePath = g_rvzTarget;
    dump->format = format;
    dump->fileBytes = outcome.fileBytes;
    return;
  }
  // The whole disc, kept as an ISO: its lines and record as for any dump, and why it is not an RVZ.
  char name[PATH_BYTES], line[PATH_BYTES + 128], box[PATH_BYTES + 640];
  const char* slash = LastSeparator(outcome.keptPath);
  PathToUtf8(slash ? slash + 1 : outcome.keptPath, name, sizeof name);
  const bool stopped = outcome.end == CONVERT_STOPPED;
  if (stopped) {
    snprintf(line, sizeof line, "Stopped before the RVZ image was whole: the whole disc is saved as an ISO image, %s",
             name);
    snprintf(box, sizeof box,
             "DVD Extract operation stopped before the RVZ image was whole. The whole disc is saved as an ISO image: %s",
             name);
  } else {
    snprintf(line, sizeof line, "The RVZ image could not be written: the whole disc is saved as an ISO image, %s", name);
    snprintf(box, sizeof box,
             "Error: Couldn't write the RVZ image (%s). The whole disc is saved as an ISO image: %s",
             outcome.why.c_str(), name);
  }
  FormatText(format, sizeof format, FORMAT_ISO, DumpRvzSettings());
  dump->imagePath = outcome.keptPath;
  dump->format = format;
  dump->fileBytes = dump->sizeBytes;
  dump->note = line;
  LogLine(ReportDump(ownLines, *dump), line);
  ReportEnd(stopped ? END_STOPPED : END_FAILED);
  ShowBox(box, stopped ? "DVD Stopped" : "File Error", stopped ? BOX_OK : BOX_ICON_ERROR);
  EndWorker(nullptr);  // the log keeps the disc's lines: the image is whole
}

// Reads one packet into the buffer; a complete packet whose trailer does not match its data
// counts as short, so that it is asked for again.
static XferResult ReceivePacket(uint8_t* buffer) {
  memset(buffer, 0, PACKET_SIZE);
  XferResult r = AdapterRead(buffer, PACKET_SIZE);
  if (r == XFER_OK && PacketChecksum(buffer, BLOCK_SIZE) != ReadBE32(buffer + BLOCK_SIZE)) r = XFER_SHORT;
  return r;
}

// The packet phase to its end. Returns only for a refused disc that is to be extracted again: the
// index of the method to extract it with. A stop requested at any moment before counts as one
// requested during the loop.
static int TransferPackets(const ExtractMethod& method) {
  SetAdapterTimeouts(TIMEOUT_NORMAL_MS, TIMEOUT_NORMAL_MS);
  // Every packet is received into a slot of the hashing ring; the loop allocates nothing.
  HashPipeline* hashing = StartHashPipeline(PACKET_SIZE);
  if (!hashing) FailTransfer(nullptr, "Error: Not enough memory", "DVD Error");
  // Set before the stop flag is read: a stop that comes in between clears it again, and one that
  // came before keeps the loop from starting.
  g_transferRunning.store(1);
  if (g_stopRequested.load()) g_transferRunning.store(0);
  ReportBegin(ImageSize(method));
  uint64_t beginMs = MonotonicMs();

  DiscCheck disc;
  StartDiscCheck(&disc, method, g_auto ? &g_autoTrail : nullptr);
  g_discCheck = &disc;
  int ownLines = 2;  // the method and "Please Wait"; resends and the disc's lines come below them
  if (!g_checkOnly && g_isoNote[0] && !g_isoNoteSaid) {
    ownLines += LogNotice(ownLines, g_isoNote);
    g_isoNoteSaid = true;
  }
  char refusal[256];
  uint32_t index = 0;
  uint32_t resends = 0;
  while (index < method.fullPackets && g_transferRunning.load()) {
    uint8_t* buffer = HashSlot(hashing);
    XferResult r = ReceivePacket(buffer);
    if (r == XFER_OK) {
      // The console hears BYTE_ACK only for a block that is written and flushed to the file.
      if (!g_checkOnly && (!WriteToImage(g_outFile, buffer, BLOCK_SIZE) || fflush(g_outFile) != 0))
        FailTransfer(hashing, "Error: Couldn't write to file", "File Error");
      index++;
      // An ACK that did not go out (a time-out, or a device that failed) leaves the console
      // waiting for it: it would send this block again and the image would hold it twice, every
      // block after it shifted. The transfer cannot go on.
      if (SendProtocolByte(BYTE_ACK) != XFER_OK)
        FailTransfer(hashing, "Error: USB Transmit Error", "USB Error");
      if (!CheckBlock(&disc, index - 1, buffer, &ownLines, refusal, sizeof refusal)) {
        const int again = EndRefusedDisc(hashing, disc, refusal);
        ReleaseDiscCheck();
        return again;
      }
      HashSlotFilled(hashing, BLOCK_SIZE);
      ReportProgress((uint64_t)index * BLOCK_SIZE, resends);
    } else if (r == XFER_SHORT) {
      PurgeAdapter();
      LogInsert(1, "Resending Packet %x", index);
      ownLines++;
      if (SendProtocolByte(BYTE_RESEND) == XFER_FAILED) FailTransfer(hashing, "Fatal Error. Exiting", "DVD Error");
      ReportProgress((uint64_t)index * BLOCK_SIZE, ++resends);
    } else {
      FailTransfer(hashing, "Fatal Error. Exiting", "DVD Error");
    }
  }

  if (method.tailSize > 0 && g_transferRunning.load()) {
    uint8_t* buffer = HashSlot(hashing);
    memset(buffer, 0, method.tailSize);
    if (AdapterRead(buffer, method.tailSize) != XFER_OK)
      FailTransfer(hashing, "Error: USB Transmit Error", "USB Error");
    if (!g_checkOnly && !WriteToImage(g_outFile, buffer, method.tailSize))
      FailTransfer(hashing, "Error: Couldn't write last packet to file", "File Error");
    HashSlotFilled(hashing, method.tailSize);
  }

  if (g_stopRequested.load()) EndStopped(hashing);
  // Finished only once the whole image is on the disk: the last flush, the device's and the close
  // count.
  if (!g_checkOnly) {
    ReportWritingToDisk();
    int complete = CloseImage(g_outFile);
    g_outFile = nullptr;
    if (!complete) FailTransfer(hashing, "Error: Couldn't write last packet to file", "File Error");
  }
  DiscChecksums sums;
  int hashed = FinishHashPipeline(hashing, &sums);
  hashing = nullptr;
  FinishedDump dump = {g_checkOnly ? nullptr : g_fileName, method, disc.identity, disc.redump, ImageSize(method),
                       hashed ? &sums : nullptr, MonotonicMs() - beginMs, resends};
  if (g_checkOnly) dump.recordPath = g_fileName[0] ? g_fileName : nullptr;
  if (!g_checkOnly) FinishAsRequested(ownLines, &dump);
  ReportDump(ownLines, dump);
  LogLine(LOG_APPEND, "Finished Extracting Game");
  ReportEnd(END_FINISHED);
  EndWorker(hashing);
}

void ExtractThread(void* param) {
  const ExtractJob& job = *static_cast<const ExtractJob*>(param);
  for (int again = -1;;) {
    const ExtractMethod& method = SetUpAndHandshake(job, again);
    again = TransferPackets(method);
  }
}
