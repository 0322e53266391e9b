// The report of a finished image.
#include "dump_report.h"

#include <stdio.h>
#include <string.h>

#include "../verify/ansi_path.h"
#include "../verify/redump_lookup.h"
#include "dump_record.h"
#include "extract.h"

void FormatDiscLine(const DiscIdentity& disc, char* out, size_t size) {
  if (disc.kind == DISC_UNKNOWN)
    snprintf(out, size, "Disc: not recognised (no GameCube or Wii header)");
  else
    FormatIdentityLine(disc, out, size);
}

int LogChecksumsAndVerdict(HWND dialog, int logPosition, const DiscIdentity& disc, const RedumpLookup* lookup,
                           uint64_t sizeBytes, const DiscChecksums* sums, ChecksumTexts* texts, char* verdict, size_t verdictSize) {
  *texts = {"-", "-", "-"};
  char line[600];
  if (sums) {
    FormatChecksums(*sums, texts);
    snprintf(line, sizeof line, "CRC32: %s", texts->crc32);
    logPosition += LogInsertText(dialog, logPosition, line);
    snprintf(line, sizeof line, "MD5: %s", texts->md5);
    logPosition += LogInsertText(dialog, logPosition, line);
    snprintf(line, sizeof line, "SHA-1: %s", texts->sha1);
    logPosition += LogInsertText(dialog, logPosition, line);
    if (lookup)
      RedumpVerdictLine(*lookup, sizeBytes, *sums, verdict, verdictSize);
    else
      RedumpVerdictLine(disc, sizeBytes, *sums, verdict, verdictSize);
  } else {
    logPosition += LogInsertText(dialog, logPosition, "Checksums: the system could not compute them");
    snprintf(verdict, verdictSize, "Redump: not checked (no checksums)");
  }
  return logPosition + LogInsertText(dialog, logPosition, verdict);
}

void ReportDump(HWND dialog, int logPosition, const FinishedDump& dump) {
  ChecksumTexts texts;
  char verdict[512];
  logPosition = LogChecksumsAndVerdict(dialog, logPosition, dump.disc, dump.redump, dump.sizeBytes, dump.sums, &texts, verdict,
                                       sizeof verdict);

  char disc[512];
  FormatDiscLine(dump.disc, disc, sizeof disc);
  DumpRecord record = {dump.imagePath, dump.method.label, disc, dump.sizeBytes, &texts, dump.elapsedMs,
                       dump.resends, verdict};
  if (!WriteDumpRecord(record)) {
    char path[PATH_BYTES + 16], name[PATH_BYTES + 16], warning[PATH_BYTES + 64];
    DumpRecordPath(dump.imagePath, path, sizeof path);
    const char* slash = strrchr(path, '\\');
    AnsiToUtf8(slash ? slash + 1 : path, name, sizeof name);
    snprintf(warning, sizeof warning, "Warning: couldn't write the dump record %s", name);
    logPosition += LogInsertText(dialog, logPosition, warning);
  }
}
