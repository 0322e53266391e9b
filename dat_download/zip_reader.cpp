// The zip reader. Only what Redump's zips need: one disk, no Zip64, entries stored or deflated.
// Every offset and size the zip gives is checked against the bytes there are before it is used.
#include "zip_reader.h"

#include <string.h>
#include <zlib.h>

static const uint32_t kEndSignature = 0x06054b50;      // end of central directory
static const uint32_t kCentralSignature = 0x02014b50;  // central directory entry
static const uint32_t kLocalSignature = 0x04034b50;    // local file header
static const size_t kEndBytes = 22;
static const size_t kCentralBytes = 46;
static const size_t kLocalBytes = 30;

static uint16_t Read16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
static uint32_t Read32(const uint8_t* p) { return (uint32_t)Read16(p) | (uint32_t)Read16(p + 2) << 16; }

// The end record is last, followed only by a comment of at most 64 KiB.
static bool FindEnd(const uint8_t* zip, size_t size, size_t* at) {
  if (size < kEndBytes) return false;
  size_t lowest = size - kEndBytes > 0xFFFF ? size - kEndBytes - 0xFFFF : 0;
  for (size_t i = size - kEndBytes + 1; i-- > lowest;) {
    if (Read32(zip + i) == kEndSignature && i + kEndBytes + Read16(zip + i + 20) <= size) {
      *at = i;
      return true;
    }
  }
  return false;
}

static bool EndsWithDat(const std::string& name) {
  if (name.size() < 4) return false;
  const char* ext = name.c_str() + name.size() - 4;
  return ext[0] == '.' && (ext[1] | 0x20) == 'd' && (ext[2] | 0x20) == 'a' && (ext[3] | 0x20) == 't';
}

// A DAT is installed under its entry's name, so that name must be a plain file name: no folder,
// no "..", no drive, nothing outside printable ASCII, and none of the names Windows keeps for devices.
static bool IsPlainFileName(const std::string& name) {
  if (name.find("..") != std::string::npos) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c >= 0x7F || strchr("/\\:*?\"<>|", c)) return false;
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) c = (char)(c & ~0x20);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kDevices)
    if (stem == device) return false;
  bool numbered = stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
                  stem[3] >= '1' && stem[3] <= '9';
  return !numbered;
}

// The central directory's entry for the DAT.
struct Entry {
  std::string name;
  uint16_t flags, method;
  uint32_t crc, packed, unpacked, localOffset;
};

static ZipError FindDatEntry(const uint8_t* zip, size_t end, size_t dirOffset, size_t dirBytes, unsigned count,
                             Entry* dat) {
  if (dirOffset > end || dirBytes > end - dirOffset) return ZIP_DAMAGED;
  const uint8_t* p = zip + dirOffset;
  const uint8_t* dirEnd = p + dirBytes;
  unsigned dats = 0;
  for (unsigned i = 0; i < count; i++) {
    if ((size_t)(dirEnd - p) < kCentralBytes || Read32(p) != kCentralSignature) return ZIP_DAMAGED;
    size_t nameBytes = Read16(p + 28);
    size_t recordBytes = kCentralBytes + nameBytes + Read16(p + 30) + Read16(p + 32);
    if ((size_t)(dirEnd - p) < recordBytes) return ZIP_DAMAGED;
    std::string name((const char*)p + kCentralBytes, nameBytes);
    if (EndsWithDat(name)) {
      dats++;
      *dat = Entry{name, Read16(p + 8), Read16(p + 10), Read32(p + 16), Read32(p + 20), Read32(p + 24),
                   Read32(p + 42)};
    }
    p += recordBytes;
  }
  if (dats == 0) return ZIP_NO_DAT;
  if (dats > 1) return ZIP_SEVERAL_DATS;
  return IsPlainFileName(dat->name) ? ZIP_OK : ZIP_UNSAFE_NAME;
}

// Inflates exactly `out.size()` bytes; more is a bomb, less or a broken stream is damage.
static ZipError Inflate(const uint8_t* packed, size_t packedBytes, std::vector<uint8_t>& out) {
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return ZIP_DAMAGED;
  z.next_in = const_cast<Bytef*>(packed);
  z.avail_in = (uInt)packedBytes;
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  int status = inflate(&z, Z_FINISH);
  ZipError error = ZIP_OK;
  if (status == Z_STREAM_END) {
    if (z.total_out != out.size()) error = ZIP_DAMAGED;
  } else if (status == Z_BUF_ERROR && z.avail_out == 0) {
    // The zip's size is used up and the stream goes on: one more byte tells whether it has more.
    uint8_t more;
    z.next_out = &more;
    z.avail_out = 1;
    status = inflate(&z, Z_FINISH);
    error = z.avail_out == 0 ? ZIP_BOMB : ZIP_DAMAGED;
  } else {
    error = ZIP_DAMAGED;
  }
  inflateEnd(&z);
  return error;
}

static ZipError Unpack(const uint8_t* zip, size_t size, size_t dirOffset, const Entry& entry, ZipDat* out) {
  if (entry.flags & 1) return ZIP_UNSUPPORTED;  // encrypted
  if (entry.method != 0 && entry.method != 8) return ZIP_UNSUPPORTED;
  if (entry.packed == 0xFFFFFFFF || entry.unpacked == 0xFFFFFFFF || entry.localOffset == 0xFFFFFFFF)
    return ZIP_UNSUPPORTED;  // Zip64
  if (entry.unpacked > kMaxDatBytes) return ZIP_TOO_LARGE;
  if ((uint64_t)entry.unpacked > (uint64_t)entry.packed * kMaxPackRatio + 1024) return ZIP_BOMB;
  if (entry.method == 0 && entry.packed != entry.unpacked) return ZIP_DAMAGED;
  size_t local = entry.localOffset;
  if (local > dirOffset || dirOffset - local < kLocalBytes || Read32(zip + local) != kLocalSignature)
    return ZIP_DAMAGED;
  size_t data = local + kLocalBytes + Read16(zip + local + 26) + Read16(zip + local + 28);
  if (data > size || entry.packed > size - data) return ZIP_CUT_SHORT;
  if (data > dirOffset || entry.packed > dirOffset - data) return ZIP_DAMAGED;

  out->bytes.assign(entry.unpacked, 0);
  if (entry.method == 0) {
    memcpy(out->bytes.data(), zip + data, entry.unpacked);
  } else {
    ZipError error = Inflate(zip + data, entry.packed, out->bytes);
    if (error != ZIP_OK) return error;
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  const uint8_t* p = out->bytes.data();
  for (size_t left = out->bytes.size(); left > 0;) {  // zlib counts in 32-bit pieces
    uInt piece = left > 0x40000000 ? 0x40000000 : (uInt)left;
    crc = crc32(crc, p, piece);
    p += piece;
    left -= piece;
  }
  if ((uint32_t)crc != entry.crc) return ZIP_CRC_MISMATCH;
  out->name = entry.name;
  return ZIP_OK;
}

ZipError ExtractDat(const uint8_t* zip, size_t size, ZipDat* out) {
  out->name.clear();
  out->bytes.clear();
  size_t end;
  if (!FindEnd(zip, size, &end))
    return size >= 4 && Read32(zip) == kLocalSignature ? ZIP_CUT_SHORT : ZIP_NOT_A_ZIP;
  const uint8_t* e = zip + end;
  if (Read16(e + 4) != 0 || Read16(e + 6) != 0) return ZIP_UNSUPPORTED;  // spans several disks
  if (Read16(e + 10) == 0xFFFF || Read32(e + 12) == 0xFFFFFFFF || Read32(e + 16) == 0xFFFFFFFF)
    return ZIP_UNSUPPORTED;  // Zip64
  size_t dirOffset = Read32(e + 16);
  Entry entry;
  ZipError error = FindDatEntry(zip, end, dirOffset, Read32(e + 12), Read16(e + 10), &entry);
  if (error == ZIP_OK) error = Unpack(zip, size, dirOffset, entry, out);
  if (error != ZIP_OK) {
    out->name.clear();
    out->bytes.clear();
    out->bytes.shrink_to_fit();
  }
  return error;
}

const char* ZipErrorText(ZipError error) {
  switch (error) {
    case ZIP_OK:
      return "no error";
    case ZIP_NOT_A_ZIP:
      return "the download is not a zip file";
    case ZIP_CUT_SHORT:
      return "the zip file is cut short";
    case ZIP_DAMAGED:
      return "the zip file is damaged";
    case ZIP_NO_DAT:
      return "the zip file holds no .dat file";
    case ZIP_SEVERAL_DATS:
      return "the zip file holds more than one .dat file";
    case ZIP_UNSAFE_NAME:
      return "the .dat file in the zip is named with a folder, \"..\" or a character no file name may have";
    case ZIP_UNSUPPORTED:
      return "the zip file is packed in a way this tool does not read (encrypted, Zip64 or another method)";
    case ZIP_TOO_LARGE:
      return "the .dat file in the zip would unpack to more than 256 MB";
    case ZIP_BOMB:
      return "the .dat file in the zip unpacks to far more than a DAT can be (a zip bomb)";
    case ZIP_CRC_MISMATCH:
      return "the .dat file in the zip is damaged (its CRC-32 does not match)";
  }
  return "the zip file cannot be read";
}
