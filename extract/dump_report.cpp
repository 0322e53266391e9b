// The report of a finished image.
#include "dump_report.h"

#include <stdio.h>
#include <string.h>

#include "../verify/redump_lookup.h"
#include "dump_record.h"
#include "extract.h"

void ReportDump(HWND dialog, int logPosition, const FinishedDump& dump) {
  char line[600];
  ChecksumTexts texts = {"-", "-", "-"};
  char verdict[512];
  if (dump.sums) {
    FormatChecksums(*dump.sums, &texts);
    snprintf(line, sizeof line, "CRC32: %s", texts.crc32);
    logPosition += LogInsertText(dialog, logPosition, line);
    snprintf(line, sizeof line, "MD5: %s", texts.md5);
    logPosition += LogInsertText(dialog, logPosition, line);
    snprintf(line, sizeof line, "SHA-1: %s", texts.sha1);
    logPosition += LogInsertText(dialog, logPosition, line);
    if (dump.redump)
      RedumpVerdictLine(*dump.redump, dump.sizeBytes, *dump.sums, verdict, sizeof verdict);
    else
      RedumpVerdictLine(dump.disc, dump.sizeBytes, *dump.sums, verdict, sizeof verdict);
  } else {
    logPosition += LogInsertText(dialog, logPosition, "Checksums: the system could not compute them");
    snprintf(verdict, sizeof verdict, "Redump: not checked (no checksums)");
  }
  logPosition += LogInsertText(dialog, logPosition, verdict);

  char disc[512];
  if (dump.disc.kind == DISC_UNKNOWN)
    snprintf(disc, sizeof disc, "Disc: not recognised (no GameCube or Wii header)");
  else
    FormatIdentityLine(dump.disc, disc, sizeof disc);
  DumpRecord record = {dump.imagePath, dump.method.label, disc, dump.sizeBytes, &texts, dump.elapsedMs,
                       dump.resends, verdict};
  if (!WriteDumpRecord(record)) {
    char path[MAX_PATH + 16];
    DumpRecordPath(dump.imagePath, path, sizeof path);
    const char* slash = strrchr(path, '\\');
    snprintf(line, sizeof line, "Warning: couldn't write the dump record %s", slash ? slash + 1 : path);
    logPosition += LogInsertText(dialog, logPosition, line);
  }
}
