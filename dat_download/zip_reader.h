// The one DAT out of a downloaded zip: its central directory read, the entry stored or deflated
// (zlib's raw inflate), its CRC-32 checked. Pure functions over bytes, any thread; nothing here
// touches a file, so whatever the zip says never reaches the disk unchecked.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// What a DAT may be at most, unpacked, and how much smaller than that its packed form may be: real
// DATs pack about ten to one; far beyond that is a zip bomb.
constexpr uint64_t kMaxDatBytes = 256ull * 1024 * 1024;
constexpr uint64_t kMaxPackRatio = 100;

enum ZipError {
  ZIP_OK = 0,
  ZIP_NOT_A_ZIP,        // no zip signature at all (an error page, say)
  ZIP_CUT_SHORT,        // begins as a zip, but its directory or an entry runs past the end
  ZIP_DAMAGED,          // the directory or an entry's data makes no sense
  ZIP_NO_DAT,           // no entry named *.dat
  ZIP_SEVERAL_DATS,     // more than one: which is the DAT is not clear
  ZIP_UNSAFE_NAME,      // the .dat entry's name has a folder, "..", a drive or a character no file name takes
  ZIP_UNSUPPORTED,      // encrypted, Zip64, or packed another way than stored or deflate
  ZIP_TOO_LARGE,        // more than kMaxDatBytes unpacked
  ZIP_BOMB,             // packed beyond kMaxPackRatio, or unpacks to more than the zip says
  ZIP_CRC_MISMATCH,     // the unpacked bytes do not have the CRC-32 the zip gives
};

struct ZipDat {
  std::string name;            // the entry's name: a plain file name ending in ".dat"
  std::vector<uint8_t> bytes;  // the DAT, unpacked and checked
};

// Takes the one *.dat entry out of `zip`. On ZIP_OK `out` holds it; otherwise `out` is empty.
ZipError ExtractDat(const uint8_t* zip, size_t size, ZipDat* out);

// Why, for a user: e.g. "the zip is cut short".
const char* ZipErrorText(ZipError error);
