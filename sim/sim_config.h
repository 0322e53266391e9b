// The simulator's settings, parsed from "key=value;key=value" (the KAVREL_SIM_CONFIG text).
// Header-only and free of Windows so test programs can parse the same text they hand to the
// simulator and ask it what the run should produce (layout, packets served as zeros). The
// simulator parses it once, on its first call; nothing here is shared between threads.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "disc_content.h"

enum class DamageKind { Data, Trailer, Short, Drop, Zero };
enum class TailMode { Ok, Short, Drop };

// `damage=K:KIND[xM]`: the first M deliveries of packet K are damaged (zero: every delivery).
struct DamageRule {
  uint64_t packet;
  DamageKind kind;
  uint32_t times;
};

// `fail=Func[@N]`: the N-th call of that export fails with no effect; nth 0 means every call.
struct FailRule {
  std::string function;
  uint32_t nth;
};

// `others=SERIAL[:locked],...`: another FTDI device with the adapter's ids on the bus, listed
// before it; a locked one cannot be opened by this user (libftdi), so its serial stays unknown.
struct OtherDevice {
  std::string serial;
  bool locked;
};

// libftdi's codes for an open that failed (`open_error=N`).
constexpr int kOpenNotFound = -3;   // the adapter is not on the bus
constexpr int kOpenNoAccess = -4;   // libusb_open failed: the user may not open it
constexpr int kOpenClaimed = -5;    // another program or driver holds its interface

constexpr int kReplyNone = -1;
constexpr int64_t kUnset = -1;

struct SimConfig {
  std::string serial = "KAVREL01";
  int64_t timeoutCapMs = kUnset;  // caps every wait of a read
  int64_t packets = kUnset;       // overrides every method's packet count
  int64_t tail = kUnset;          // overrides every method's tail size
  std::vector<uint8_t> preload;   // put in the receive buffer when a command arrives
  int reply1 = 0xaa;              // a byte, or kReplyNone
  int reply2 = 0xaa;
  uint32_t replyDelayMs = 0;
  bool missStopInReplies = false;  // a STOP while the replies are due goes unheard
  uint32_t packetDelayUs = 0;
  uint32_t closeDelayMs = 0;       // FT_Close takes this long before it closes
  uint32_t linkBytesPerSecond = 0;  // the link model's wire rate; 0: no link model
  std::vector<DamageRule> damage;
  int64_t stallPacket = kUnset;
  int64_t failReadPacket = kUnset;
  int64_t failWriteAck = kUnset;
  int64_t timeoutWriteAck = kUnset;  // the first ACK write for this packet times out
  TailMode tailMode = TailMode::Ok;
  std::vector<FailRule> fail;
  bool absent = false;
  int64_t openStatus = kUnset;    // `open_status=N`: every FT_OpenEx returns N and opens nothing
  int openError = 0;              // `open_error=N`: libftdi's open fails with N (0: it does not)
  std::vector<OtherDevice> others;
  bool recordPackets = true;      // `record=off` leaves out the per-packet lines
  // The disc's header, where the test sets it (`disc`, `game_id`, `title`/`title_hex`,
  // `disc_number`, `revision`); every other field keeps the method's default.
  int headerKind = -1;            // a DiscHeaderKind, or -1
  std::string gameId;
  std::vector<uint8_t> title;
  bool titleSet = false;
  int discNumber = -1;
  int revision = -1;
  int wiiLayout = -1;             // `wii_layout`: a WiiLayout, or -1 for the method's own
  // `gamecube_content=random`: the GameCube disc as one pseudo-random stream, which no
  // compression shrinks, instead of files and padding.
  GameCubeContent gamecubeContent = GameCubeContent::Files;

  // The layout the console uses for a command byte, with the overrides applied.
  bool Layout(uint8_t commandByte, DiscLayout* out) const {
    if (!DiscDefaultLayout(commandByte, out)) return false;
    if (packets != kUnset) out->packets = uint64_t(packets);
    if (tail != kUnset) out->tailBytes = uint32_t(tail);
    return true;
  }

  // The header the console's disc carries for a command byte.
  DiscHeaderSpec Header(uint8_t commandByte) const {
    DiscHeaderSpec h = DiscDefaultHeader(commandByte);
    if (headerKind >= 0) h.kind = DiscHeaderKind(headerKind);
    if (!gameId.empty()) h.gameId = gameId;
    if (titleSet) h.title = title;
    if (discNumber >= 0) h.discNumber = uint8_t(discNumber);
    if (revision >= 0) h.revision = uint8_t(revision);
    return h;
  }
  DiscPatches Patches(uint8_t commandByte) const {
    return DiscPatchesFor(Header(commandByte), wiiLayout >= 0 ? WiiLayout(wiiLayout) : DiscDefaultWiiLayout(commandByte));
  }

  // Packets served as valid all-zero blocks: the image holds zeros there.
  std::vector<uint64_t> ZeroPackets() const {
    std::vector<uint64_t> zeros;
    for (const DamageRule& r : damage)
      if (r.kind == DamageKind::Zero) zeros.push_back(r.packet);
    return zeros;
  }
};

namespace sim_config_detail {
inline std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

inline bool Number(const std::string& s, int64_t* out) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = int64_t(std::strtoull(s.c_str(), nullptr, 10));
  return true;
}

// A number below zero, as libftdi's failure codes are.
inline bool NegativeNumber(const std::string& s, int* out) {
  int64_t n = 0;
  if (s.size() < 2 || s[0] != '-' || !Number(s.substr(1), &n) || n == 0 || n > 100000) return false;
  *out = -int(n);
  return true;
}

inline bool HexBytes(const std::string& s, std::vector<uint8_t>* out) {
  if (s.empty() || s.size() % 2 != 0 ||
      s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2)
    out->push_back(uint8_t(std::strtoul(s.substr(i, 2).c_str(), nullptr, 16)));
  return true;
}

inline bool Reply(const std::string& s, int* out) {
  if (s == "none") { *out = kReplyNone; return true; }
  std::vector<uint8_t> b;
  if (!HexBytes(s, &b) || b.size() != 1) return false;
  *out = b[0];
  return true;
}

inline std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(sep, start);
    parts.push_back(Trim(s.substr(start, end == std::string::npos ? end : end - start)));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// One `K:KIND[xM]` item.
inline bool Damage(const std::string& item, DamageRule* out) {
  size_t colon = item.find(':');
  if (colon == std::string::npos) return false;
  int64_t k = 0, times = 1;
  if (!Number(item.substr(0, colon), &k)) return false;
  std::string kind = item.substr(colon + 1);
  size_t x = kind.find('x');
  if (x != std::string::npos) {
    if (!Number(kind.substr(x + 1), &times) || times == 0) return false;
    kind = kind.substr(0, x);
  }
  static const struct { const char* name; DamageKind kind; } kKinds[] = {
      {"data", DamageKind::Data}, {"trailer", DamageKind::Trailer},
      {"short", DamageKind::Short}, {"drop", DamageKind::Drop}, {"zero", DamageKind::Zero}};
  for (const auto& entry : kKinds) {
    if (kind == entry.name) {
      *out = {uint64_t(k), entry.kind, uint32_t(times)};
      return true;
    }
  }
  return false;
}

// One `SERIAL[:locked]` item.
inline bool Other(const std::string& item, OtherDevice* out) {
  const size_t colon = item.find(':');
  out->serial = item.substr(0, colon);
  out->locked = colon != std::string::npos;
  return !out->serial.empty() && (!out->locked || item.substr(colon + 1) == "locked");
}

inline bool Fail(const std::string& item, FailRule* out) {
  static const char* const kExports[] = {
      "FT_OpenEx", "FT_ResetDevice", "FT_SetTimeouts", "FT_Purge", "FT_SetUSBParameters",
      "FT_SetLatencyTimer", "FT_Read", "FT_Write", "FT_Close",
      "ftdi_usb_find_all", "ftdi_usb_get_strings", "ftdi_usb_open_dev", "ftdi_usb_reset", "ftdi_tciflush",
      "ftdi_tcoflush", "ftdi_read_data_set_chunksize", "ftdi_set_latency_timer", "ftdi_read_data",
      "ftdi_write_data", "ftdi_usb_close"};
  size_t at = item.find('@');
  std::string name = item.substr(0, at);
  int64_t nth = 0;
  if (at != std::string::npos && (!Number(item.substr(at + 1), &nth) || nth == 0)) return false;
  for (const char* e : kExports) {
    if (name == e) {
      *out = {name, uint32_t(nth)};
      return true;
    }
  }
  return false;
}

// Applies one key=value pair; false if the key or the value is not understood.
inline bool Apply(SimConfig* c, const std::string& key, const std::string& value) {
  int64_t n = 0;
  if (key == "serial") { c->serial = value; return !value.empty(); }
  if (key == "timeout_cap_ms") return Number(value, &c->timeoutCapMs);
  if (key == "packets") return Number(value, &c->packets);
  if (key == "tail") return Number(value, &c->tail);
  if (key == "preload") return HexBytes(value, &c->preload);
  if (key == "reply1") return Reply(value, &c->reply1);
  if (key == "reply2") return Reply(value, &c->reply2);
  if (key == "miss_stop_in_replies") {
    c->missStopInReplies = value == "1";
    return value == "0" || value == "1";
  }
  if (key == "reply_delay_ms") { if (!Number(value, &n)) return false; c->replyDelayMs = uint32_t(n); return true; }
  if (key == "packet_delay_us") { if (!Number(value, &n)) return false; c->packetDelayUs = uint32_t(n); return true; }
  if (key == "close_delay_ms") { if (!Number(value, &n)) return false; c->closeDelayMs = uint32_t(n); return true; }
  if (key == "link_bytes_per_s") { if (!Number(value, &n)) return false; c->linkBytesPerSecond = uint32_t(n); return true; }
  if (key == "stall") return Number(value, &c->stallPacket);
  if (key == "fail_read_packet") return Number(value, &c->failReadPacket);
  if (key == "fail_write_ack") return Number(value, &c->failWriteAck);
  if (key == "timeout_write_ack") return Number(value, &c->timeoutWriteAck);
  if (key == "disc") {
    if (value == "gamecube") c->headerKind = int(DiscHeaderKind::GameCube);
    else if (value == "wii") c->headerKind = int(DiscHeaderKind::Wii);
    else if (value == "none") c->headerKind = int(DiscHeaderKind::Neither);
    else return false;
    return true;
  }
  if (key == "wii_layout") {
    static const struct { const char* name; WiiLayout layout; } kLayouts[] = {
        {"none", WiiLayout::None}, {"single", WiiLayout::Single}, {"dual", WiiLayout::Dual},
        {"update_first", WiiLayout::UpdateFirst}, {"channel", WiiLayout::Channel}, {"split", WiiLayout::Split},
        {"nonsense", WiiLayout::Nonsense}};
    for (const auto& entry : kLayouts)
      if (value == entry.name) { c->wiiLayout = int(entry.layout); return true; }
    return false;
  }
  if (key == "gamecube_content") {
    if (value == "files") c->gamecubeContent = GameCubeContent::Files;
    else if (value == "random") c->gamecubeContent = GameCubeContent::Random;
    else return false;
    return true;
  }
  if (key == "game_id") { c->gameId = value; return value.size() == 6; }
  if (key == "title") { c->title.assign(value.begin(), value.end()); c->titleSet = true; return true; }
  if (key == "title_hex") { c->titleSet = true; return HexBytes(value, &c->title); }
  if (key == "disc_number") { if (!Number(value, &n) || n > 255) return false; c->discNumber = int(n); return true; }
  if (key == "revision") { if (!Number(value, &n) || n > 255) return false; c->revision = int(n); return true; }
  if (key == "open_status") return Number(value, &c->openStatus) && c->openStatus != 0;
  if (key == "open_error") return NegativeNumber(value, &c->openError);
  if (key == "others") {
    for (const std::string& item : Split(value, ',')) {
      OtherDevice other;
      if (!Other(item, &other)) return false;
      c->others.push_back(other);
    }
    return true;
  }
  if (key == "absent") { c->absent = value == "1"; return value == "0" || value == "1"; }
  if (key == "record") { c->recordPackets = value != "off"; return value == "on" || value == "off"; }
  if (key == "tail_mode") {
    if (value == "ok") c->tailMode = TailMode::Ok;
    else if (value == "short") c->tailMode = TailMode::Short;
    else if (value == "drop") c->tailMode = TailMode::Drop;
    else return false;
    return true;
  }
  if (key == "damage") {
    for (const std::string& item : Split(value, ',')) {
      DamageRule r;
      if (!Damage(item, &r)) return false;
      c->damage.push_back(r);
    }
    return true;
  }
  if (key == "fail") {
    for (const std::string& item : Split(value, ',')) {
      FailRule r;
      if (!Fail(item, &r)) return false;
      c->fail.push_back(r);
    }
    return true;
  }
  return false;
}
}  // namespace sim_config_detail

// Parses the whole text. Items that are not understood are skipped and listed in `bad`, so a
// typo in a test shows up in the record instead of silently running with the defaults.
inline SimConfig ParseSimConfig(const std::string& text, std::vector<std::string>* bad = nullptr) {
  using namespace sim_config_detail;
  SimConfig c;
  for (const std::string& item : Split(text, ';')) {
    if (item.empty()) continue;
    size_t eq = item.find('=');
    bool ok = eq != std::string::npos &&
              Apply(&c, Trim(item.substr(0, eq)), Trim(item.substr(eq + 1)));
    if (!ok && bad) bad->push_back(item);
  }
  return c;
}
