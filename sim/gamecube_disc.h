// The GameCube disc the simulated console holds, laid out as Nintendo's mastering lays out a
// retail disc: the header (boot.bin) and bi2.bin, the apploader, the program (a DOL), the file
// system table and a few hundred files of varied content (text and tables that compress, media
// that does not, some files of zeros), with the disc's own padding ("junk", seeded by the header's
// game code and disc number) in every gap and from the last file to the end of the disc.
// The layout is a table of regions made once (thread-safe, on first use); every byte is then a
// pure function of its offset and of the header's first bytes, so a test checks an image without
// a second copy of it, and a test that patches the header's game code or title still gets a valid
// disc, padded for that game code. Header-only, no system headers: the simulator and the tests
// include it.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../image_format/junk.h"

namespace gamecube_disc {

// Where the header says the parts are; the header's first 0x60 bytes are the caller's.
constexpr uint64_t kBootBytes = 0x440;
constexpr uint64_t kBi2Offset = 0x440, kBi2Bytes = 0x2000;
constexpr uint64_t kRegionOffset = kBi2Offset + 0x18;  // bi2.bin's region word
constexpr uint64_t kApploaderOffset = 0x2440;
constexpr uint64_t kDolOffset = 0x1E800;  // where retail discs put the program
constexpr uint64_t kFileAlignment = 0x8000;

// How a region's bytes are made.
enum class Fill : uint8_t {
  Bytes,  // the layout's own bytes (headers, the file system table, the banner)
  Zero,
  Code,   // machine-code-like words, a few opcodes with varied operands: zstd leaves two thirds
  Table,  // rows of records: zstd leaves a quarter
  Text,   // lines of words: zstd leaves a seventh
  Media,  // pseudo-random: does not compress
  Junk,   // the disc's padding at this offset
};

struct Region {
  uint64_t begin;  // it ends where the next region begins
  Fill fill;
  uint32_t seed;         // varies the content between files of one kind
  const uint8_t* bytes;  // Fill::Bytes: the region's bytes
};

struct Layout {
  std::vector<Region> regions;  // sorted, from offset 0; the last one (junk) never ends
  std::vector<std::vector<uint8_t>> owned;  // the bytes of the Bytes regions
};

namespace detail {

inline uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// The n-th value of a file's stream: independent of every other, so any range starts anywhere.
inline uint64_t Value(uint32_t seed, uint64_t n) {
  return Mix((uint64_t(seed) << 32 ^ 0x6763646973633031ull) + (n + 1) * 0x9e3779b97f4a7c15ull);
}

inline void PutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

constexpr uint32_t kTextLine = 64, kTextLines = 512;
constexpr uint32_t kTableRow = 32, kTableRows = 256;

// The lines text files are made of, each kTextLine bytes ending in a newline.
inline std::vector<uint8_t> TextLines() {
  static const char* const kWords[] = {
      "the", "a", "to", "of", "and", "you", "your", "is", "in", "it", "on", "with", "for", "this", "that",
      "press", "button", "start", "select", "save", "load", "memory", "card", "slot", "game", "data", "file",
      "player", "stage", "level", "world", "castle", "forest", "cave", "island", "village", "sword", "shield",
      "key", "door", "chest", "coin", "coins", "heart", "map", "boss", "enemy", "friend", "king", "princess",
      "time", "score", "bonus", "lives", "continue", "quit", "yes", "no", "options", "sound", "music", "stereo",
      "mono", "controller", "not", "found", "please", "insert", "wait", "now", "found!", "got", "new", "item",
      "open", "close", "the", "is", "to", "of", "a", "you", "and", "ready?", "go!", "clear!", "over",
  };
  const uint32_t wordCount = uint32_t(sizeof kWords / sizeof kWords[0]);
  std::vector<uint8_t> lines(kTextLine * kTextLines, ' ');
  for (uint32_t i = 0; i < kTextLines; ++i) {
    uint8_t* line = &lines[i * kTextLine];
    uint32_t at = 0;
    for (uint32_t w = 0;; ++w) {
      const char* word = kWords[Value(0xA0000, i * 16 + w) % wordCount];
      const uint32_t n = uint32_t(std::strlen(word));
      if (at + n + 1 > kTextLine - 1) break;
      std::memcpy(line + at, word, n);
      at += n + 1;
    }
    line[kTextLine - 1] = '\n';
  }
  return lines;
}

// The row patterns table files are made of: a few fields of small numbers and fixed-point values.
inline std::vector<uint8_t> TableRows() {
  std::vector<uint8_t> rows(kTableRow * kTableRows, 0);
  for (uint32_t i = 0; i < kTableRows; ++i) {
    uint8_t* row = &rows[i * kTableRow];
    const uint64_t v = Value(0xB0000, i);
    PutBE32(row + 4, uint32_t(v & 0x7));                                      // a type
    PutBE32(row + 8, 0x3F800000u + (uint32_t(v >> 8) & 0x7) * 0x00100000u);  // a float, 1 to 2
    PutBE32(row + 16, uint32_t(v >> 16) & 0x3FF);                             // a count
    PutBE32(row + 20, 0xFFFFFFFFu);
  }
  return rows;
}

// The instruction patterns code is made of, with the operand bits each may vary.
struct Opcode {
  uint32_t word, operands;
};
constexpr Opcode kOpcodes[16] = {
    {0x38000000, 0x03FF00FF}, {0x80010000, 0x03E0003C}, {0x90010000, 0x03E0003C}, {0x7C0802A6, 0x03E00000},
    {0x7C0803A6, 0x03E00000}, {0x4E800020, 0},          {0x48000001, 0x0000FFFC}, {0x41820000, 0x0000007C},
    {0x40820000, 0x0000007C}, {0x2C000000, 0x001F00FF}, {0x7C000378, 0x03FFF800}, {0x9421FFE0, 0x0000001F},
    {0x38210020, 0},          {0xC0020000, 0x03E000FC}, {0x54000000, 0x03FFFFFE}, {0x3C600000, 0x0000FFFF},
};

struct Patterns {
  std::vector<uint8_t> textLines = TextLines();
  std::vector<uint8_t> tableRows = TableRows();
};

inline const Patterns& ThePatterns() {
  static const Patterns patterns;
  return patterns;
}

// Bytes [from, from + len) of a stream of fixed-size records; `make(index, where)` writes a whole
// record, straight into `out` where it fits.
template <uint32_t kRecord, typename Make>
inline void FillRecords(uint64_t from, uint8_t* out, size_t len, Make make) {
  uint8_t record[kRecord];
  while (len > 0) {
    const uint64_t index = from / kRecord;
    const uint32_t within = uint32_t(from % kRecord);
    size_t n = kRecord - within;
    if (n > len) n = len;
    if (n == kRecord) {
      make(index, out);
    } else {
      make(index, record);
      std::memcpy(out, record + within, n);
    }
    from += n;
    out += n;
    len -= n;
  }
}

// Bytes [from, from + len) of a region, `from` counted from the region's start; `discOffset` is
// where that byte lies on the disc (the padding depends on it).
inline void FillRegion(const Region& r, uint64_t from, uint64_t discOffset, uint8_t* out, size_t len,
                       const uint8_t gameId[4], uint8_t discNumber) {
  const Patterns& p = ThePatterns();
  switch (r.fill) {
    case Fill::Bytes: std::memcpy(out, r.bytes + from, len); return;
    case Fill::Zero: std::memset(out, 0, len); return;
    case Fill::Code:
      return FillRecords<8>(from, out, len, [&](uint64_t i, uint8_t* w) {
        const uint64_t v = Value(r.seed, i);
        const Opcode& a = kOpcodes[v & 15];
        const Opcode& b = kOpcodes[(v >> 4) & 15];
        PutBE32(w, a.word | (uint32_t(v >> 8) & a.operands));
        PutBE32(w + 4, b.word | (uint32_t(v >> 36) & b.operands));
      });
    case Fill::Table:
      return FillRecords<kTableRow>(from, out, len, [&](uint64_t i, uint8_t* row) {
        const uint64_t v = Value(r.seed, i);
        std::memcpy(row, &p.tableRows[(v % kTableRows) * kTableRow], kTableRow);
        PutBE32(row, uint32_t(i));
        PutBE32(row + 12, uint32_t(v >> 32) & 0xFFFF);
      });
    case Fill::Text:
      return FillRecords<kTextLine>(from, out, len, [&](uint64_t i, uint8_t* line) {
        std::memcpy(line, &p.textLines[(Value(r.seed, i) % kTextLines) * kTextLine], kTextLine);
      });
    case Fill::Media:
      return FillRecords<8>(from, out, len, [&](uint64_t i, uint8_t* w) {
        const uint64_t v = Value(r.seed, i);
        for (int b = 0; b < 8; ++b) w[b] = uint8_t(v >> (8 * b));
      });
    case Fill::Junk:
      while (len > 0) {
        uint32_t n = kJunkBlockBytes - uint32_t(discOffset % kJunkBlockBytes);
        if (n > len) n = uint32_t(len);
        JunkGenerator generator;
        StartDiscJunk(&generator, gameId, discNumber, discOffset);
        NextJunk(&generator, out, n);
        discOffset += n;
        out += n;
        len -= n;
      }
      return;
  }
}

// ---- The layout, made once ----

inline uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// Collects what the disc holds, in order; gaps between the pieces become padding.
class Builder {
 public:
  Layout layout;

  // A piece of the layout's own bytes at `offset`.
  void Bytes(uint64_t offset, std::vector<uint8_t> bytes) {
    layout.owned.push_back(std::move(bytes));
    const std::vector<uint8_t>& kept = layout.owned.back();
    Piece(offset, kept.size(), Fill::Bytes, 0, kept.data());
  }
  // A piece made by a fill other than Bytes.
  void Piece(uint64_t offset, uint64_t size, Fill fill, uint32_t seed, const uint8_t* bytes = nullptr) {
    if (offset > end_) layout.regions.push_back({end_, Fill::Junk, 0, nullptr});
    layout.regions.push_back({offset, fill, seed, bytes});
    end_ = offset + size;
  }
  // Everything after the last piece is padding.
  void Finish() { layout.regions.push_back({end_, Fill::Junk, 0, nullptr}); }

 private:
  uint64_t end_ = 0;
};

// The program (a DOL): its header, then its sections one after another, as a linker lays them out.
struct DolSection {
  bool text;
  uint32_t size;
  Fill fill;
};
constexpr DolSection kDolSections[] = {
    {true, 0x2520, Fill::Code},     {true, 0x31C6A0, Fill::Code},   // init, text
    {false, 0x40, Fill::Table},     {false, 0x20, Fill::Table},     // ctors, dtors
    {false, 0x6E4C0, Fill::Table},  {false, 0x9A2E0, Fill::Table},  // rodata, data
    {false, 0x1A80, Fill::Table},   {false, 0x3120, Fill::Zero},    // sdata, sdata2
};
constexpr uint32_t kDolHeaderBytes = 0x100;

inline uint64_t DolSize() {
  uint64_t size = kDolHeaderBytes;
  for (const DolSection& s : kDolSections) size += s.size;
  return size;
}

inline void AddDol(Builder* b, uint64_t offset) {
  std::vector<uint8_t> header(kDolHeaderBytes, 0);
  uint32_t fileAt = kDolHeaderBytes, address = 0x80003100;
  int texts = 0, datas = 0;
  for (const DolSection& s : kDolSections) {
    const int slot = s.text ? texts++ : 7 + datas++;  // the 11 data slots follow the 7 text slots
    PutBE32(&header[0x00 + 4 * slot], fileAt);
    PutBE32(&header[0x48 + 4 * slot], address);
    PutBE32(&header[0x90 + 4 * slot], s.size);
    fileAt += s.size;
    address += s.size;
  }
  PutBE32(&header[0xD8], address);                     // the bss follows the last section
  PutBE32(&header[0xDC], 0x11F0A0);
  PutBE32(&header[0xE0], 0x80003100 + 0x2520 + 0x1A4);  // the entry point, inside the text section
  b->Bytes(offset, std::move(header));
  uint64_t at = offset + kDolHeaderBytes;
  uint32_t seed = 0xD0100;
  for (const DolSection& s : kDolSections) {
    b->Piece(at, s.size, s.fill, seed++);
    at += s.size;
  }
}

// The apploader: its header (build date, entry point, size, trailer size), then its code.
inline void AddApploader(Builder* b) {
  const uint32_t size = 0x1B60, trailer = 0x2A0;
  std::vector<uint8_t> header(0x20, 0);
  std::memcpy(&header[0], "2026/12/01", 10);
  PutBE32(&header[0x10], 0x81200000 + 0x4C0);
  PutBE32(&header[0x14], size);
  PutBE32(&header[0x18], trailer);
  b->Bytes(kApploaderOffset, std::move(header));
  b->Piece(kApploaderOffset + 0x20, size + trailer, Fill::Code, 0xA0100);
}

// A group of files of one kind in one folder: stem_NNN.ext, sizes varying from file to file
// between `minSize` and `maxSize`.
struct FileGroup {
  const char* folder;
  const char* stem;
  const char* ext;
  int count;
  uint32_t minSize, maxSize;
  Fill fill;
};

// About 280 MB of files: mostly media, as games are, so that packing the padding leaves about a
// sixth of the disc.
constexpr FileGroup kFileGroups[] = {
    {"audio/bgm", "bgm", "adp", 40, 2000000, 5000000, Fill::Media},
    {"audio/se", "se", "dsp", 60, 50000, 400000, Fill::Media},
    {"message", "msg", "txt", 30, 20000, 200000, Fill::Text},
    {"movie", "mv", "thp", 5, 9000000, 15000000, Fill::Media},
    {"save", "template", "bin", 8, 65536, 3000000, Fill::Zero},
    {"stage", "stage", "dat", 60, 200000, 900000, Fill::Table},
    {"texture", "tex", "tpl", 100, 80000, 420000, Fill::Media},
};

// A file before it has a place: its path, size and how it is filled.
struct FileSpec {
  std::string path;
  uint64_t size;
  Fill fill;
  uint32_t seed;
  std::vector<uint8_t> bytes;  // Fill::Bytes
};

// The banner the console's menu shows (opening.bnr): magic, a 96x32 picture, names.
inline std::vector<uint8_t> Banner() {
  std::vector<uint8_t> bnr(0x1960, 0);
  std::memcpy(&bnr[0], "BNR1", 4);
  for (uint32_t i = 0; i < 0x1800; i += 2) {  // a grey gradient, RGB5A3
    const uint32_t shade = (i / 2 % 96) * 31 / 95;
    const uint32_t pixel = 0x8000 | shade << 10 | shade << 5 | shade;
    bnr[0x20 + i] = uint8_t(pixel >> 8);
    bnr[0x21 + i] = uint8_t(pixel);
  }
  const struct {
    uint32_t at;
    const char* text;
  } kTexts[] = {{0x1820, "Kavrel Test Disc"}, {0x1840, "Kavrel"}, {0x1860, "Kavrel Test Disc"},
                {0x18A0, "Kavrel"}, {0x18E0, "A disc made for tests."}};
  for (const auto& t : kTexts) std::memcpy(&bnr[t.at], t.text, std::strlen(t.text));
  return bnr;
}

inline std::vector<FileSpec> FileSpecs() {
  std::vector<FileSpec> files;
  uint32_t seed = 0x100000;
  for (const FileGroup& g : kFileGroups) {
    for (int i = 0; i < g.count; ++i, ++seed) {
      char name[96];
      std::snprintf(name, sizeof name, "%s/%s_%03d.%s", g.folder, g.stem, i, g.ext);
      uint64_t size = g.minSize + Value(0xF0000, seed) % (g.maxSize - g.minSize);
      if (g.fill != Fill::Text) size &= ~uint64_t(31);  // whole 32-byte units, as the console reads them
      files.push_back({name, size, g.fill, seed, {}});
    }
  }
  std::vector<uint8_t> banner = Banner();
  files.push_back({"opening.bnr", banner.size(), Fill::Bytes, 0, std::move(banner)});
  // The table lists each folder's entries by name, and a folder's whole contents before what
  // follows it: sorting on the path with '/' first does both.
  auto key = [](const std::string& path) {
    std::string k = path;
    for (char& c : k) c = c == '/' ? '\1' : char(std::tolower((unsigned char)c));
    return k;
  };
  std::sort(files.begin(), files.end(), [&](const FileSpec& a, const FileSpec& b) { return key(a.path) < key(b.path); });
  return files;
}

// The file system table: 12-byte entries (a folder: its parent's index and the index after its
// contents; a file: its offset and size), then the names.
class FstWriter {
 public:
  // Entries for `files` (in the table's order) at the given offsets.
  FstWriter(const std::vector<FileSpec>& files, const std::vector<uint64_t>& offsets) {
    Entry(1, "", 0, 0);  // the root; its end is set last
    std::vector<std::string> open;       // the folders the previous file was in
    std::vector<uint32_t> openEntries;   // their entries
    for (size_t f = 0; f < files.size(); ++f) {
      std::vector<std::string> parts;
      for (size_t from = 0;;) {
        const size_t slash = files[f].path.find('/', from);
        parts.push_back(files[f].path.substr(from, slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
      }
      size_t common = 0;
      while (common < open.size() && common + 1 < parts.size() && open[common] == parts[common]) ++common;
      for (; open.size() > common; open.pop_back(), openEntries.pop_back()) SetEnd(openEntries.back());
      for (; open.size() + 1 < parts.size(); open.push_back(parts[open.size()])) {
        openEntries.push_back(Count());
        Entry(1, parts[open.size()], openEntries.size() > 1 ? openEntries[openEntries.size() - 2] : 0, 0);
      }
      Entry(0, parts.back(), uint32_t(offsets[f]), uint32_t(files[f].size));
    }
    for (; !openEntries.empty(); openEntries.pop_back()) SetEnd(openEntries.back());
    SetEnd(0);
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> all = entries_;
    all.insert(all.end(), names_.begin(), names_.end());
    return all;
  }

 private:
  uint32_t Count() const { return uint32_t(entries_.size() / 12); }
  void SetEnd(uint32_t folder) { PutBE32(&entries_[12 * folder + 8], Count()); }
  void Entry(uint8_t kind, const std::string& name, uint32_t a, uint32_t b) {
    uint8_t e[12];
    PutBE32(e, uint32_t(kind) << 24 | uint32_t(names_.size()));
    PutBE32(e + 4, a);
    PutBE32(e + 8, b);
    entries_.insert(entries_.end(), e, e + 12);
    if (!name.empty()) names_.insert(names_.end(), name.c_str(), name.c_str() + name.size() + 1);
  }
  std::vector<uint8_t> entries_, names_;
};

inline Layout MakeLayout() {
  std::vector<FileSpec> files = FileSpecs();

  // The table's size does not depend on the offsets it holds: measure it with none, then place
  // the program, the table right after it, and the files after that, each at a 32 KiB boundary.
  const std::vector<uint64_t> none(files.size(), 0);
  const uint64_t fstSize = FstWriter(files, none).Bytes().size();
  const uint64_t fstOffset = kDolOffset + DolSize();
  std::vector<uint64_t> offsets;
  uint64_t at = fstOffset + fstSize;
  for (const FileSpec& f : files) {
    at = AlignUp(at, kFileAlignment);
    offsets.push_back(at);
    at += f.size;
  }

  Builder b;
  std::vector<uint8_t> boot(kBootBytes, 0);  // bytes 0 to 0x5F are the caller's header
  PutBE32(&boot[0x420], uint32_t(kDolOffset));
  PutBE32(&boot[0x424], uint32_t(fstOffset));
  PutBE32(&boot[0x428], uint32_t(fstSize));
  PutBE32(&boot[0x42C], uint32_t(fstSize));  // the largest table of the game's discs: it has one
  b.Bytes(0, std::move(boot));
  std::vector<uint8_t> bi2(kBi2Bytes, 0);
  PutBE32(&bi2[0x04], 0x01800000);  // the console's memory: 24 MiB
  b.Bytes(kBi2Offset, std::move(bi2));
  AddApploader(&b);
  AddDol(&b, kDolOffset);
  b.Bytes(fstOffset, FstWriter(files, offsets).Bytes());
  for (size_t f = 0; f < files.size(); ++f) {
    FileSpec& spec = files[f];
    if (spec.fill == Fill::Bytes)
      b.Bytes(offsets[f], std::move(spec.bytes));
    else
      b.Piece(offsets[f], spec.size, spec.fill, spec.seed);
  }
  b.Finish();
  return std::move(b.layout);
}

}  // namespace detail

// The region bi2.bin gives for a game code's last letter (the country): Japan, the USA, Korea, or
// else Europe.
inline uint32_t RegionOf(uint8_t country) {
  return country == 'J' ? 0 : country == 'E' ? 1 : country == 'K' ? 4 : 2;
}

// The layout, made on first use.
inline const Layout& TheLayout() {
  static const Layout layout = detail::MakeLayout();
  return layout;
}

// Writes the disc bytes [offset, offset + len) to `out` for the game code `gameId` (the header's
// first four bytes) and `discNumber` (its byte 6): they seed the padding and give bi2.bin's region.
// Bytes 0 to 0x5F come out as zeros: the header there is the caller's.
inline void Fill(uint64_t offset, uint8_t* out, size_t len, const uint8_t gameId[4], uint8_t discNumber) {
  const std::vector<Region>& regions = TheLayout().regions;
  size_t i = size_t(std::upper_bound(regions.begin(), regions.end(), offset,
                                     [](uint64_t o, const Region& r) { return o < r.begin; }) -
                    regions.begin()) - 1;
  for (uint64_t at = offset, done = 0; done < len; ++i) {
    const uint64_t end = i + 1 < regions.size() ? regions[i + 1].begin : UINT64_MAX;
    const size_t n = end - at < len - done ? size_t(end - at) : size_t(len - done);
    detail::FillRegion(regions[i], at - regions[i].begin, at, out + done, n, gameId, discNumber);
    at += n;
    done += n;
  }
  uint8_t region[4];
  detail::PutBE32(region, RegionOf(gameId[3]));
  for (uint64_t b = 0; b < 4; ++b)
    if (kRegionOffset + b >= offset && kRegionOffset + b < offset + len) out[kRegionOffset + b - offset] = region[b];
}

}  // namespace gamecube_disc
