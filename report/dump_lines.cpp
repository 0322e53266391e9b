// The disc, checksum and verdict lines of a finished image.
#include "dump_lines.h"

#include <stdio.h>
#include <string.h>

#include "../verify/redump_lookup.h"

void FormatDiscLine(const DiscIdentity& disc, char* out, size_t size) {
  if (disc.kind == DISC_UNKNOWN)
    snprintf(out, size, "Disc: not recognised (no GameCube or Wii header)");
  else
    FormatIdentityLine(disc, out, size);
}

void FormatImageFileText(const char* name, bool rvz, uint64_t fileBytes, uint64_t discBytes, char* out, size_t size) {
  if (rvz)
    snprintf(out, size, "%s \xC2\xB7 RVZ \xC2\xB7 %llu bytes \xC2\xB7 disc %llu bytes", name,
             (unsigned long long)fileBytes, (unsigned long long)discBytes);
  else
    snprintf(out, size, "%s \xC2\xB7 %llu bytes", name, (unsigned long long)fileBytes);
}

void FormatChecksumLines(const DiscIdentity& disc, const RedumpLookup* lookup, uint64_t sizeBytes,
                         const DiscChecksums* sums, const char* datsCommand, ChecksumLines* out) {
  // With no checksums the caller still has "-" to show for each sum.
  out->texts = {"-", "-", "-"};
  out->count = 0;
  if (sums) {
    FormatChecksums(*sums, &out->texts);
    // Each line takes the next slot. With sums that is three checksum lines plus the verdict, all
    // four slots of `lines`; without them it is one line plus the verdict.
    snprintf(out->lines[out->count++], sizeof out->lines[0], "CRC32: %s", out->texts.crc32);
    snprintf(out->lines[out->count++], sizeof out->lines[0], "MD5: %s", out->texts.md5);
    snprintf(out->lines[out->count++], sizeof out->lines[0], "SHA-1: %s", out->texts.sha1);
    // A lookup made at block 0 is reused for the verdict; without one, the overload taking the
    // disc identity is used, which per the header reads the DATs now.
    if (lookup)
      RedumpVerdictLine(*lookup, sizeBytes, *sums, datsCommand, out->verdict, sizeof out->verdict);
    else
      RedumpVerdictLine(disc, sizeBytes, *sums, datsCommand, out->verdict, sizeof out->verdict);
  } else {
    snprintf(out->lines[out->count++], sizeof out->lines[0], "Checksums: the system could not compute them");
    snprintf(out->verdict, sizeof out->verdict, "Redump: not checked (no checksums)");
  }
  // The verdict is always appended last, so lines[count - 1] is the same text as `verdict`.
  snprintf(out->lines[out->count++], sizeof out->lines[0], "%s", out->verdict);
}
