// The packet phase: resends of short and damaged packets, the tail, the finished end, "Stop
// Extract" at its different moments and device errors on the worker. (A full disk: disk_space_test.)
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "extraction.h"

namespace kavrel_test {
namespace {

int Count(const std::vector<std::string>& v, const std::string& s) { return (int)std::count(v.begin(), v.end(), s); }

struct ResendCase {
  const char* name;
  const char* config;
  std::vector<std::string> resendLines;  // as the log shows them, top to bottom
  std::vector<uint64_t> zeroPackets;
};
void PrintTo(const ResendCase& c, std::ostream* os) { *os << c.name; }

const ResendCase kResendCases[] = {
    {"DamagedDataByte", "damage=3:data", {"Resending Packet 3"}, {}},
    {"DamagedTrailerIndexInHex", "damage=26:trailer", {"Resending Packet 1a"}, {}},
    {"ShortPacket", "damage=0:short", {"Resending Packet 0"}, {}},
    {"PacketThatNeverComes", "damage=255:drop;timeout_cap_ms=50", {"Resending Packet ff"}, {}},
    {"SeveralInARowNewestOnTop", "damage=5:datax2,6:short",
     {"Resending Packet 6", "Resending Packet 5", "Resending Packet 5"}, {}},
    {"ZeroBlockIsValid", "damage=2:zero", {}, {2}},
};

class ExtractResend : public ExtractionTest, public ::testing::WithParamInterface<ResendCase> {};

TEST_P(ExtractResend, BadPacketIsAskedForAgainAndTheImageIsExact) {
  const ResendCase& c = GetParam();
  ASSERT_TRUE(Launch(c.config));
  ConnectOk();
  const std::string path = PathInFolder("image.iso");
  StartExtraction(kGameCube, path);
  ASSERT_TRUE(WaitFinished(120000));
  ExpectNoMessageBox(200);

  std::vector<std::string> log = {kStatusLine[kGameCube]};
  log.insert(log.end(), c.resendLines.begin(), c.resendLines.end());
  log.push_back(kPleaseWait);
  std::vector<std::string> dump = DumpLines(kGameCube, kGameCubeSums, kWindowNoDatLine);
  log.insert(log.end(), dump.begin(), dump.end());
  if (c.zeroPackets.empty())
    EXPECT_EQ(WithoutFinished(LogLines()), log);
  else  // another disc than the default one: other checksums
    EXPECT_EQ(WithoutChecksums(WithoutFinished(LogLines())), WithoutChecksums(log));

  std::vector<std::string> sent = BytesSent();
  EXPECT_EQ(Count(sent, "aa"), (int)kGameCubePackets) << "one ACK per packet";
  EXPECT_EQ(Count(sent, "bb"), (int)c.resendLines.size()) << "one RESEND per bad delivery";
  // Each resend is preceded by a purge of both buffers.
  std::vector<std::string> calls = FtCalls();
  for (size_t i = 0; i < calls.size(); i++)
    if (calls[i].rfind("FT_Write bb", 0) == 0) {
      ASSERT_GE(i, 2u);
      EXPECT_EQ(calls[i - 2], "FT_Purge 1 -> 0");
      EXPECT_EQ(calls[i - 1], "FT_Purge 2 -> 0");
    }
  EXPECT_TRUE(ImageHolds(path, kGameCube, kGameCubePackets, kGameCubeTail, c.zeroPackets));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractResend, ::testing::ValuesIn(kResendCases),
                         [](const ::testing::TestParamInfo<ResendCase>& i) { return std::string(i.param.name); });

// ---- Stop Extract ----

using ExtractStop = ExtractionTest;

// The console hangs at packet 7; the worker keeps asking for it. "Stop Extract" ends the
// extraction after one more reply byte, with the blocks accepted before.
TEST_F(ExtractStop, DuringThePacketLoop) {
  ASSERT_TRUE(Launch("packets=50;tail=0;stall=7;timeout_cap_ms=300"));
  ConnectOk();
  const std::string path = PathInFolder("stopped.iso");
  StartExtraction(kGameCube, path);
  ASSERT_TRUE(WaitFor([&] { return Count(LogLines(), "Resending Packet 7") >= 1; }, 5000));
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("DVD Extract operation stopped", "DVD Stopped", IconKind::None, nullptr, 5000);
  EXPECT_TRUE(WaitLog({}));

  std::vector<std::string> sent = BytesSent();
  auto stop = std::find(sent.begin(), sent.end(), "ba");
  ASSERT_NE(stop, sent.end());
  EXPECT_EQ(sent.end() - stop, 2) << "exactly one reply byte follows the stop";
  EXPECT_TRUE(ImageHolds(path, kGameCube, 7, 0));

  // Idle again: the next extraction starts.
  HWND dlg = OpenSaveDialog(kGameCube);
  ASSERT_TRUE(dlg);
  CancelSave(dlg);
}

// "Stop Extract" while the worker waits for the console's replies, which come late and are read
// with no read cut short: the wait ends at once with the stop's box, the console is sent the stop
// byte as by any stop, and the image, which holds nothing, goes. A console that misses the stop
// and would answer a second later is never read again: no transfer starts after a stop.
struct HandshakeStop {
  const char* name;
  const char* config;
  bool consoleStops;  // the console heard the stop
};
void PrintTo(const HandshakeStop& c, std::ostream* os) { *os << c.name; }

const HandshakeStop kHandshakeStops[] = {
    {"ConsoleHearsTheStop", "reply_delay_ms=5000", true},
    {"ConsoleMissesTheStop", "reply_delay_ms=1000;miss_stop_in_replies=1;packets=50;tail=0", false},
};

class ExtractStopInHandshake : public ExtractionTest, public ::testing::WithParamInterface<HandshakeStop> {};

// Milliseconds of the simulator's clock at the first record line from `from` on that starts with
// `prefix`; -1 when there is none.
double RecordMs(const std::vector<RecordLine>& record, size_t from, const std::string& prefix, size_t* at) {
  for (size_t i = from; i < record.size(); i++)
    if (record[i].text.rfind(prefix, 0) == 0) {
      *at = i;
      return atof(record[i].time.c_str());
    }
  return -1;
}

TEST_P(ExtractStopInHandshake, EndsTheWaitAtOnceAndRemovesTheImage) {
  const HandshakeStop& c = GetParam();
  ASSERT_TRUE(Launch(c.config));
  ConnectOk();
  const std::string path = PathInFolder("early.iso");
  StartExtraction(kGameCube, path);
  ASSERT_TRUE(WaitRecord("CONSOLE command", 10000));
  Sleep(300);
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("DVD Extract operation stopped", "DVD Stopped", IconKind::None, nullptr, 5000);
  EXPECT_TRUE(WaitLog({}));
  EXPECT_EQ(FileSize(path), -1) << "the empty image stays";
  // The worker's way out (the normal time-outs again) within a second of the stop byte.
  const std::vector<RecordLine> record = Record();
  size_t stopAt = 0, outAt = 0;
  const double stopMs = RecordMs(record, 0, "FT_Write ba", &stopAt);
  ASSERT_GE(stopMs, 0);
  const double outMs = RecordMs(record, stopAt, "FT_SetTimeouts 2000 2000", &outAt);
  ASSERT_GE(outMs, 0);
  printf("%s: the wait ended %.0f ms after the stop byte\n", c.name, outMs - stopMs);
  EXPECT_LT(outMs - stopMs, 1000);

  // Past the moment a console that missed the stop would have answered: nothing but the command
  // and the stop byte went out.
  Sleep(2500);
  EXPECT_EQ(BytesSent(), (std::vector<std::string>{"22", "ba"})) << "no packet is acknowledged after a stop";
  EXPECT_EQ(RecordTexts("CONSOLE stop"), c.consoleStops ? std::vector<std::string>{"CONSOLE stop at 0"}
                                                         : std::vector<std::string>{});
  EXPECT_EQ(RecordTexts("CONSOLE ignored"), c.consoleStops ? std::vector<std::string>{}
                                                            : std::vector<std::string>{"CONSOLE ignored ba"});
  // Idle again: the next extraction starts.
  HWND dlg = OpenSaveDialog(kGameCube);
  ASSERT_TRUE(dlg);
  CancelSave(dlg);
}

INSTANTIATE_TEST_SUITE_P(Consoles, ExtractStopInHandshake, ::testing::ValuesIn(kHandshakeStops),
                         [](const ::testing::TestParamInfo<HandshakeStop>& i) { return std::string(i.param.name); });

// A stop while the tail is being read does not interrupt the read: the tail that then ends short
// is a transmit error, and the file keeps every full block.
TEST_F(ExtractStop, DuringTheTail) {
  ASSERT_TRUE(Launch("tail_mode=drop"));
  ConnectOk();
  const std::string path = PathInFolder("tail.iso");
  StartExtraction(kGameCube, path);
  ASSERT_TRUE(WaitRecord("CONSOLE tail", 120000));
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("Error: USB Transmit Error", "USB Error", IconKind::Error, nullptr, 5000);
  EXPECT_TRUE(WaitLog({}));
  EXPECT_TRUE(ImageHolds(path, kGameCube, kGameCubePackets, 0));
}

// A short tail without any stop is the same failure.
TEST_F(ExtractStop, ShortTailWithoutStop) {
  ASSERT_TRUE(Launch("tail_mode=short;timeout_cap_ms=100"));
  ConnectOk();
  const std::string path = PathInFolder("tail.iso");
  StartExtraction(kGameCube, path);
  ExpectBoxAndDismiss("Error: USB Transmit Error", "USB Error", IconKind::Error, nullptr, 120000);
  EXPECT_TRUE(WaitLog({}));
  EXPECT_TRUE(ImageHolds(path, kGameCube, kGameCubePackets, 0));
}

// A stop while nothing runs sends the stop byte and changes nothing for the next extraction.
TEST_F(ExtractStop, WithNoExtractionRunning) {
  ASSERT_TRUE(Launch());
  ConnectOk();
  ClickButton(kIdStop);
  ASSERT_TRUE(WaitRecord("FT_Write ba"));
  ExpectNoMessageBox(200);
  const std::string path = PathInFolder("after-stop.iso");
  StartExtraction(kGameCube, path);
  ASSERT_TRUE(WaitFinished(120000));
  EXPECT_TRUE(ImageHolds(path, kGameCube, kGameCubePackets, kGameCubeTail));
}

// An ACK that runs out of time never reached the console, which would send the same block again:
// taking it as the next one would write it twice and shift the rest of the image. The transfer
// ends as a transmit error instead; the file holds the acknowledged blocks and the one whose ACK
// was lost, and the program is idle again.
TEST_F(ExtractStop, AnAckThatTimesOutEndsTheTransfer) {
  ASSERT_TRUE(Launch("timeout_write_ack=5;timeout_cap_ms=50"));
  ConnectOk();
  const std::string path = PathInFolder("lost-ack.iso");
  StartExtraction(kGameCube, path);
  ExpectBoxAndDismiss("Error: USB Transmit Error", "USB Error", IconKind::Error, nullptr, 120000);
  EXPECT_TRUE(WaitLog({}));
  EXPECT_EQ(RecordTexts("CONSOLE ack").size(), 5u);
  EXPECT_TRUE(ImageHolds(path, kGameCube, 6, 0));
  HWND dlg = OpenSaveDialog(kGameCube);
  ASSERT_TRUE(dlg);
  CancelSave(dlg);
}

// ---- Device errors on the worker: one box, then the program ends with 0 ----

struct DeviceErrorCase {
  const char* name;
  const char* config;
  const char* text;
  uint64_t blocksOnDisk;  // accepted (and, for a failed ACK, written) before the error
};
void PrintTo(const DeviceErrorCase& c, std::ostream* os) { *os << c.name; }

const DeviceErrorCase kDeviceErrors[] = {
    {"ReadOfTheFirstReply", "fail=FT_Read@1", "Error: Fatal USB Read Error", 0},
    {"ReadOfAPacket", "packets=10;fail_read_packet=4", "Error: Fatal USB Read Error", 4},
    {"WriteOfAnAck", "packets=10;fail_write_ack=4", "Error: Fatal USB Write Error", 5},
};

class ExtractDeviceError : public ExtractionTest, public ::testing::WithParamInterface<DeviceErrorCase> {};

TEST_P(ExtractDeviceError, OneBoxThenTheProgramEnds) {
  const DeviceErrorCase& c = GetParam();
  ASSERT_TRUE(Launch(c.config));
  ConnectOk();
  const std::string path = PathInFolder("image.iso");
  StartExtraction(kGameCube, path);
  ExpectBoxAndDismiss(c.text, "TRANSMIT ERROR", IconKind::Error, MainDialog());
  EXPECT_EQ(WaitExit(5000), 0);
  EXPECT_EQ(CountCalls("FT_Close"), 1);
  EXPECT_TRUE(ImageHolds(path, kGameCube, c.blocksOnDisk, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractDeviceError, ::testing::ValuesIn(kDeviceErrors),
                         [](const ::testing::TestParamInfo<DeviceErrorCase>& i) { return std::string(i.param.name); });

// ---- Leaving the program while the worker waits in a read ----

enum class Leave { FileExit, CloseBox };
std::string LeaveName(const ::testing::TestParamInfo<Leave>& i) {
  return i.param == Leave::FileExit ? "FileExit" : "CloseBox";
}

class ExtractLeaving : public ExtractionTest, public ::testing::WithParamInterface<Leave> {
 protected:
  void LeaveTheProgram() {
    if (GetParam() == Leave::FileExit)
      MenuCommand(kIdMenuExit);
    else
      CloseBox();
  }
};

class ExtractExitDuringRead : public ExtractLeaving {};

// The close must not meet the read pending on the worker: the simulator records a violation if it
// does. The worker makes the close once its read has ended, and the process must not end before
// that close has returned (here it takes a while). The adapter is closed exactly once and the file
// keeps the accepted blocks.
TEST_P(ExtractExitDuringRead, ClosesTheAdapterOnceAfterTheRead) {
  ASSERT_TRUE(Launch("packets=50;tail=0;stall=7;close_delay_ms=300"));
  ConnectOk();
  const std::string path = PathInFolder("image.iso");
  StartExtraction(kGameCube, path);
  ASSERT_TRUE(WaitRecord("CONSOLE stall", 5000));
  Sleep(100);  // the worker is now inside its 2000 ms read of packet 7
  LeaveTheProgram();
  EXPECT_EQ(WaitExit(6000), 0);
  EXPECT_EQ(CountCalls("FT_Close"), 1);
  EXPECT_TRUE(ImageHolds(path, kGameCube, 7, 0));
}

INSTANTIATE_TEST_SUITE_P(Ways, ExtractExitDuringRead, ::testing::Values(Leave::FileExit, Leave::CloseBox),
                         LeaveName);

class ExtractExitDuringHandshake : public ExtractLeaving {};

// Leaving while the worker waits for the console's late replies, with no read cut short: the wait
// ends within one of its short reads, so the adapter gets its close and the image made for the dump,
// which holds nothing, goes before the process ends.
TEST_P(ExtractExitDuringHandshake, EndsAtOnceAndRemovesTheImage) {
  ASSERT_TRUE(Launch("reply_delay_ms=5000"));
  ConnectOk();
  const std::string path = PathInFolder("early.iso");
  StartExtraction(kGameCube, path);
  ASSERT_TRUE(WaitRecord("CONSOLE command", 10000));
  Sleep(300);
  const DWORD left = GetTickCount();
  LeaveTheProgram();
  EXPECT_EQ(WaitExit(6000), 0);
  const DWORD ended = GetTickCount() - left;
  printf("the program ended %lu ms after it was left\n", ended);
  EXPECT_LT(ended, 1000u);
  EXPECT_EQ(CountCalls("FT_Close"), 1);
  EXPECT_EQ(FileSize(path), -1) << "the empty image stays";
}

INSTANTIATE_TEST_SUITE_P(Ways, ExtractExitDuringHandshake, ::testing::Values(Leave::FileExit, Leave::CloseBox),
                         LeaveName);

}  // namespace
}  // namespace kavrel_test
