// The adapter link seen from outside: the set-up calls that Connect makes and the latency timer
// after them (which may be missing or refused without anything shown), each way the set-up can
// fail (with its box, which for a failed open says why, the close that follows it, and a Connect
// that works again), and a device error during a transfer, which ends the program.
#include "harness.h"

namespace kavrel_test {
namespace {

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using AdapterTest = ProgramTest;

// ---- Connects that succeed ----

struct ConnectCase {
  const char* name;
  const char* config;
  Layout layout;
  std::vector<std::string> calls;  // every D2XX call of the Connect
};

void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name << " (" << c.config << ")"; }

class AdapterConnect : public ProgramTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(AdapterConnect, SetsUpTheAdapterInOrderWithoutABox) {
  const ConnectCase& c = GetParam();
  ASSERT_TRUE(Launch(c.config, c.layout));
  Connect();
  ASSERT_TRUE(WaitStatus(kConnected));
  ExpectNoMessageBox(200);
  EXPECT_EQ(FtCalls(), c.calls);
}

const ConnectCase kConnects[] = {
    {"LatencyTimerAfterTheSetUp", "", Layout::BesideSimulator, kSetupCalls},
    // Only a speed-up: without it the link works as before.
    {"LibraryWithoutLatencyTimer", "", Layout::DllWithoutLatencyTimer, kSetupSteps},
    {"LatencyTimerRefused", "fail=FT_SetLatencyTimer", Layout::BesideSimulator,
     Concat(kSetupSteps, {"FT_SetLatencyTimer 2 -> 4"})},
};

INSTANTIATE_TEST_SUITE_P(Connect, AdapterConnect, ::testing::ValuesIn(kConnects),
                         [](const ::testing::TestParamInfo<ConnectCase>& i) { return std::string(i.param.name); });

// ---- Set-up failures ----

struct SetupFailureCase {
  const char* name;
  const char* config;
  Layout layout;
  std::string text;
  // D2XX calls of the failed attempt up to and including the failing one (a close follows
  // when the open itself succeeded).
  std::vector<std::string> failedCalls;
  bool closes;         // FT_Close follows the box
  bool retrySucceeds;  // the fault is gone at the second Connect
};

void PrintTo(const SetupFailureCase& c, std::ostream* os) { *os << c.name << " (" << c.config << ")"; }

class AdapterSetupFailure : public ProgramTest, public ::testing::WithParamInterface<SetupFailureCase> {};

TEST_P(AdapterSetupFailure, ReportsClosesAndAllowsAnotherConnect) {
  const SetupFailureCase& c = GetParam();
  ASSERT_TRUE(Launch(c.config, c.layout));

  Connect();
  MessageBoxSeen box = WaitMessageBox();
  EXPECT_EQ(box.text, c.text);
  EXPECT_EQ(box.caption, "USB ERROR");
  EXPECT_STREQ(IconName(box.icon), IconName(IconKind::Error));
  EXPECT_EQ(box.owner, MainDialog());
  // The box comes first: nothing is closed while it is shown.
  EXPECT_EQ(FtCalls(), c.failedCalls);
  DismissBox(box);

  std::vector<std::string> afterFirst = c.failedCalls;
  if (c.closes) {
    afterFirst.push_back("FT_Close -> 0");
    EXPECT_TRUE(WaitRecord("FT_Close"));
  }
  ExpectNoMessageBox(200);
  EXPECT_EQ(FtCalls(), afterFirst);
  EXPECT_EQ(StatusLabel(), kNotConnected);

  // A further Connect runs the whole set-up again from the open.
  Connect();
  if (c.retrySucceeds) {
    EXPECT_TRUE(WaitStatus(kConnected));
    ExpectNoMessageBox(200);
    EXPECT_EQ(FtCalls(), Concat(afterFirst, kSetupCalls));
  } else {
    MessageBoxSeen again = WaitMessageBox();
    EXPECT_EQ(again.text, c.text);
    EXPECT_EQ(again.caption, "USB ERROR");
    DismissBox(again);
    EXPECT_EQ(StatusLabel(), kNotConnected);
    EXPECT_EQ(FtCalls(), Concat(afterFirst, c.failedCalls));
  }
  // Leaving closes only an adapter that is open.
  int closesBefore = CountCalls("FT_Close");
  MenuCommand(kIdMenuExit);
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(CountCalls("FT_Close"), closesBefore + (c.retrySucceeds ? 1 : 0));
}

// A failed open keeps its first line and says below it why, with what to do.
const std::string kOpenFailed = "Error: Failed to open USB Kavrel device\n";
const std::string kNoDriver =
    kOpenFailed +
    "FTDI's D2XX driver is not installed, or is too old. Install the current one from the \"D2XX Drivers\" page of "
    "FTDI's website (ftdichip.com), then try again.";
const std::string kNotPluggedIn =
    kOpenFailed +
    "No Kavrel adapter is plugged in. Check the cable and plug the adapter straight into the PC (not through a hub), "
    "then try again.";
const std::string kInUse = kOpenFailed + "The adapter is in use by another program. Close that program, then try again.";
const std::string kOtherStatus =
    kOpenFailed +
    "FTDI's driver answered with status 4. Unplug the adapter, plug it in again and try again; if it stays, reinstall "
    "FTDI's D2XX driver.";

const SetupFailureCase kSetupFailures[] = {
    {"Open", "fail=FT_OpenEx@1", Layout::BesideSimulator, kNotPluggedIn, {"FT_OpenEx KAVREL01 1 -> 2"}, false, true},
    {"OpenInUse", "open_status=3", Layout::BesideSimulator, kInUse, {"FT_OpenEx KAVREL01 1 -> 3"}, false, false},
    {"OpenOtherStatus", "open_status=4", Layout::BesideSimulator, kOtherStatus, {"FT_OpenEx KAVREL01 1 -> 4"}, false,
     false},
    {"Reset", "fail=FT_ResetDevice@1", Layout::BesideSimulator, "Error: Failed to reset device",
     {"FT_OpenEx KAVREL01 1 -> 0", "FT_ResetDevice -> 4"}, true, true},
    {"Timeouts", "fail=FT_SetTimeouts@1", Layout::BesideSimulator, "Error: Failed to set timeouts",
     {"FT_OpenEx KAVREL01 1 -> 0", "FT_ResetDevice -> 0", "FT_SetTimeouts 2000 2000 -> 4"}, true, true},
    {"PurgeRx", "fail=FT_Purge@1", Layout::BesideSimulator, "Error: Failed to purge RX buffers",
     {"FT_OpenEx KAVREL01 1 -> 0", "FT_ResetDevice -> 0", "FT_SetTimeouts 2000 2000 -> 0", "FT_Purge 1 -> 4"}, true,
     true},
    {"PurgeTx", "fail=FT_Purge@2", Layout::BesideSimulator, "Error: Failed to purge TX buffers",
     {"FT_OpenEx KAVREL01 1 -> 0", "FT_ResetDevice -> 0", "FT_SetTimeouts 2000 2000 -> 0", "FT_Purge 1 -> 0",
      "FT_Purge 2 -> 4"},
     true, true},
    {"UsbParameters", "fail=FT_SetUSBParameters@1", Layout::BesideSimulator, "Error: Failed to set USB Parameters.",
     {"FT_OpenEx KAVREL01 1 -> 0", "FT_ResetDevice -> 0", "FT_SetTimeouts 2000 2000 -> 0", "FT_Purge 1 -> 0",
      "FT_Purge 2 -> 0", "FT_SetUSBParameters 65536 0 -> 4"},
     true, true},
    {"NoDevice", "absent=1", Layout::BesideSimulator, kNotPluggedIn, {"FT_OpenEx KAVREL01 1 -> 2"}, false, false},
    {"LibraryMissing", "", Layout::WithoutDll, kNoDriver, {}, false, false},
    {"FunctionMissing", "", Layout::PartialDll, kNoDriver, {}, false, false},
    // A library in the current directory is never loaded.
    {"LibraryOnlyInTheCurrentDirectory", "", Layout::DllOnlyInCurrentDirectory, kNoDriver, {}, false, false},
};

INSTANTIATE_TEST_SUITE_P(Steps, AdapterSetupFailure, ::testing::ValuesIn(kSetupFailures),
                         [](const ::testing::TestParamInfo<SetupFailureCase>& i) { return std::string(i.param.name); });

// ---- Device errors in a transfer ----

// A write that fails on the interface thread (the stop byte) is fatal: one box, then the
// program ends as on File > Exit.
TEST_F(AdapterTest, WriteErrorOnTheInterfaceThreadEndsTheProgram) {
  ASSERT_TRUE(Launch("fail=FT_Write"));
  Connect();
  ASSERT_TRUE(WaitStatus(kConnected));
  ClickButton(kIdStop);
  MessageBoxSeen box = WaitMessageBox();
  EXPECT_EQ(box.text, "Error: Fatal USB Write Error");
  EXPECT_EQ(box.caption, "TRANSMIT ERROR");
  EXPECT_STREQ(IconName(box.icon), IconName(IconKind::Error));
  EXPECT_EQ(box.owner, MainDialog());
  EXPECT_EQ(CountCalls("FT_Close"), 0) << "closed before the box was dismissed";
  DismissBox(box);
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(CountCalls("FT_Write"), 1);
  EXPECT_EQ(CountCalls("FT_Close"), 1);
}

}  // namespace
}  // namespace kavrel_test
