// The packet phase with the native kavrel: bad packets asked for again, the ways a transfer ends
// before its image is whole (a stop by signal in the loop or during the tail, a short tail, an ACK
// that runs out of time, a device error), and what each leaves on the disk: the acknowledged
// blocks, exact, and nothing else.
#include <signal.h>

#include <algorithm>

#include "support.h"

namespace extraction {
namespace {

int Count(const std::vector<std::string>& v, const std::string& s) { return (int)std::count(v.begin(), v.end(), s); }

// ---- Resends ----

struct ResendCase {
  const char* name;
  const char* config;
  std::vector<std::string> resendLines;  // as they come
  bool otherDisc;  // zero blocks: the checksums are another disc's
};
void PrintTo(const ResendCase& c, std::ostream* os) { *os << c.name; }

const ResendCase kResendCases[] = {
    {"DamagedDataByte", "damage=3:data", {"Resending Packet 3"}, false},
    {"DamagedTrailerIndexInHex", "damage=26:trailer", {"Resending Packet 1a"}, false},
    {"ShortPacket", "damage=0:short", {"Resending Packet 0"}, false},
    {"PacketThatNeverComes", "damage=255:drop", {"Resending Packet ff"}, false},
    {"SeveralInARow", "damage=5:datax2,6:short", {"Resending Packet 5", "Resending Packet 5", "Resending Packet 6"}, false},
    {"ZeroBlockIsValid", "damage=2:zero", {}, true},
};

class ExtractResend : public ::testing::TestWithParam<ResendCase> {};

TEST_P(ExtractResend, BadPacketIsAskedForAgainAndTheImageIsExact) {
  const ResendCase& c = GetParam();
  const std::string folder = TestFolder(), image = folder + "/image.iso";
  Kavrel run;
  ASSERT_TRUE(run.Start(folder, {"dump", "--method", "gamecube", image}, c.config));
  ASSERT_TRUE(run.WaitEnd(300000));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_EQ(run.BoxLines(), std::vector<std::string>{}) << run.Describe();

  // The resend lines where they came; the rest as in any dump.
  std::vector<std::string> out = run.OutLines(), resends;
  for (const std::string& line : out)
    if (line.rfind("Resending Packet ", 0) == 0) resends.push_back(line);
  EXPECT_EQ(resends, c.resendLines);
  out.erase(std::remove_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind("Resending", 0) == 0; }),
            out.end());
  std::vector<std::string> expected = {kStatusLine[kGameCube], kPleaseWait};
  for (const std::string& line : DumpLines(kGameCube, kDiscSums[kGameCube], kConsoleNoDatLine)) expected.push_back(line);
  expected.push_back(kFinished);
  if (c.otherDisc) {
    auto checksum = [](const std::string& l) { return l.rfind("CRC32: ", 0) == 0 || l.rfind("MD5: ", 0) == 0 || l.rfind("SHA-1: ", 0) == 0; };
    out.erase(std::remove_if(out.begin(), out.end(), checksum), out.end());
    expected.erase(std::remove_if(expected.begin(), expected.end(), checksum), expected.end());
  }
  EXPECT_EQ(out, expected);

  SimRecord sim(run.recordPath);
  sim.Update();
  const std::vector<std::string> sent = sim.BytesSent();
  EXPECT_EQ(Count(sent, "aa"), (int)kGameCubePackets) << "one ACK per packet";
  EXPECT_EQ(Count(sent, "bb"), (int)c.resendLines.size()) << "one RESEND per bad delivery";
  // Each resend comes after both buffers were purged.
  const std::vector<std::string> calls = sim.Calls();
  for (size_t i = 0; i < calls.size(); i++)
    if (calls[i].rfind("ftdi_write_data bb", 0) == 0) {
      ASSERT_GE(i, 2u);
      EXPECT_EQ(calls[i - 2], "ftdi_tciflush -> 0");
      EXPECT_EQ(calls[i - 1], "ftdi_tcoflush -> 0");
    }
  EXPECT_TRUE(ImageHolds(image, Served(kGameCube, c.config), kGameCubePackets, kGameCubeTail));
  if (!HasFailure()) RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractResend, ::testing::ValuesIn(kResendCases),
                         [](const ::testing::TestParamInfo<ResendCase>& i) { return std::string(i.param.name); });

// ---- Ends before the image is whole ----

// A run that ended early: its end on standard error, its exit code, the adapter closed once and
// no call on a closed device, and the image.
class ExtractEnd : public ::testing::Test {
 protected:
  void Start(const std::string& config) {
    folder_ = TestFolder();
    image_ = folder_ + "/image.iso";
    sim_ = SimRecord(folder_ + "/sim-record.txt");
    ASSERT_TRUE(run_.Start(folder_, {"dump", "--method", "gamecube", image_}, config));
  }
  // The process ends within `ms` with exit code 1, `boxes` its lines of its own on standard error.
  void ExpectEnd(const std::vector<std::string>& boxes, int ms) {
    ASSERT_TRUE(run_.WaitEnd(ms)) << "still running after " << ms << " ms";
    EXPECT_EQ(run_.exitCode, 1) << run_.Describe();
    EXPECT_EQ(run_.BoxLines(), boxes) << run_.Describe();
    sim_.Update();
    EXPECT_EQ(sim_.Texts("ftdi_usb_close"), std::vector<std::string>{"ftdi_usb_close -> 0"});
    EXPECT_EQ(sim_.Texts("VIOLATION"), std::vector<std::string>{});
    EXPECT_EQ(FileSize(folder_ + "/image-dumpinfo.txt"), -1) << "a record of an image that is not whole";
  }
  void TearDown() override {
    if (!HasFailure()) RemoveTree(folder_);
  }

  std::string folder_, image_;
  Kavrel run_;
  SimRecord sim_{""};  // the run's, once started
};

struct StopCase {
  const char* name;
  int signal;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ExtractStop : public ExtractEnd, public ::testing::WithParamInterface<StopCase> {};

// The console hangs at packet 7; the program keeps asking for it. A stop ends the extraction after
// one more byte to the console (the resend the read in flight ends with), within that read's 2 s.
TEST_P(ExtractStop, DuringThePacketLoop) {
  Start("stall=7");
  ASSERT_NE(WaitForOutputLine(run_, "Resending Packet 7", 10000), "") << run_.Describe();
  run_.Signal(GetParam().signal);
  ExpectEnd({kStopped}, 5000);
  const std::vector<std::string> sent = sim_.BytesSent();
  auto stop = std::find(sent.begin(), sent.end(), "ba");
  ASSERT_NE(stop, sent.end());
  EXPECT_EQ(sent.end() - stop, 2) << "exactly one byte follows the stop";
  EXPECT_EQ(sim_.Texts("CONSOLE stop at"), std::vector<std::string>{"CONSOLE stop at 7"});
  EXPECT_TRUE(ImageHolds(image_, Served(kGameCube), 7, 0));
}

INSTANTIATE_TEST_SUITE_P(Signals, ExtractStop,
                         ::testing::Values(StopCase{"SIGINT", SIGINT}, StopCase{"SIGTERM", SIGTERM},
                                           StopCase{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

// A stop while the tail is being read does not cut the read short: the tail that then ends short is
// a transmit error, and kavrel adds that the user stopped it. The file keeps every full block.
TEST_F(ExtractEnd, StopDuringTheTail) {
  Start("tail_mode=drop");
  ASSERT_TRUE(sim_.WaitFor("CONSOLE tail", 300000));
  run_.Signal(SIGINT);
  ExpectEnd({"kavrel: USB Error: Error: USB Transmit Error", "kavrel: Stopped"}, 5000);
  EXPECT_TRUE(ImageHolds(image_, Served(kGameCube), kGameCubePackets, 0));
}

// A short tail without any stop is the same failure.
TEST_F(ExtractEnd, ShortTailWithoutStop) {
  Start("tail_mode=short");
  ExpectEnd({"kavrel: USB Error: Error: USB Transmit Error"}, 300000);
  EXPECT_TRUE(ImageHolds(image_, Served(kGameCube), kGameCubePackets, 0));
}

// An ACK that runs out of time never reached the console, which would send the same block again:
// taking it as the next one would write it twice and shift the rest of the image. The transfer
// ends as a transmit error instead; the file holds the acknowledged blocks and the one whose ACK
// was lost.
TEST_F(ExtractEnd, AnAckThatTimesOutEndsTheTransfer) {
  Start("timeout_write_ack=5");
  ExpectEnd({"kavrel: USB Error: Error: USB Transmit Error"}, 60000);
  EXPECT_EQ(sim_.Count("CONSOLE ack "), 5);
  EXPECT_TRUE(ImageHolds(image_, Served(kGameCube), 6, 0));
}

// A device error: its box, and the transfer ends there (the window ends the program; kavrel ends
// the job). A failed ACK leaves its block written and unacknowledged; the console would send it
// again.
struct DeviceErrorCase {
  const char* name;
  const char* config;
  const char* box;
  uint64_t blocksOnDisk;
  int consoleAcks;
};
void PrintTo(const DeviceErrorCase& c, std::ostream* os) { *os << c.name; }

const char kReadError[] = "kavrel: TRANSMIT ERROR: Error: Fatal USB Read Error";
const char kWriteError[] = "kavrel: TRANSMIT ERROR: Error: Fatal USB Write Error";
const DeviceErrorCase kDeviceErrors[] = {
    {"ReadOfTheFirstReply", "fail=ftdi_read_data@1", kReadError, 0, 0},
    {"ReadOfAPacket", "fail_read_packet=4", kReadError, 4, 4},
    {"WriteOfTheCommand", "fail=ftdi_write_data@1", kWriteError, 0, 0},
    {"WriteOfAnAck", "fail_write_ack=4", kWriteError, 5, 4},
    // The fifth write is the RESEND for packet 3.
    {"WriteOfAResend", "damage=3:data;fail=ftdi_write_data@5", kWriteError, 3, 3},
};

class ExtractDeviceError : public ExtractEnd, public ::testing::WithParamInterface<DeviceErrorCase> {};

TEST_P(ExtractDeviceError, EndsTheTransferWithItsBox) {
  const DeviceErrorCase& c = GetParam();
  Start(c.config);
  ExpectEnd({c.box}, 10000);
  EXPECT_EQ(sim_.Count("CONSOLE ack "), c.consoleAcks);
  EXPECT_EQ(sim_.Count("CONSOLE done"), 0);
  EXPECT_TRUE(ImageHolds(image_, Served(kGameCube), c.blocksOnDisk, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractDeviceError, ::testing::ValuesIn(kDeviceErrors),
                         [](const ::testing::TestParamInfo<DeviceErrorCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace extraction
