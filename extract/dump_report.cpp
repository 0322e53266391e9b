// The report of a finished image.
#include "dump_report.h"

#include <stdio.h>
#include <string.h>

#include "../front_end/front_end.h"
#include "../report/dump_lines.h"
#include "../report/dump_record.h"
#include "../platform/paths.h"

// Each LogLine returns how many lines it added, so logPosition moves down and every checksum line
// lands below the one before.
void ReportDump(int logPosition, const FinishedDump& dump) {
  ChecksumLines lines;
  FormatChecksumLines(dump.disc, dump.redump, dump.sizeBytes, dump.sums, DatsCommand(), &lines);
  for (int i = 0; i < lines.count; i++) logPosition += LogLine(logPosition, lines.lines[i]);

  char disc[512];
  FormatDiscLine(dump.disc, disc, sizeof disc);
  DumpRecord record = {dump.imagePath, dump.method.label, disc, dump.sizeBytes, &lines.texts, dump.elapsedMs,
                       dump.resends, lines.verdict, dump.recordPath};
  // With neither an image nor a record path there is nowhere to put the record, so only the log
  // lines are given.
  if (!dump.imagePath && !dump.recordPath) return;
  if (!WriteDumpRecord(record)) {
    char path[PATH_BYTES + 16], name[PATH_BYTES + 16], warning[PATH_BYTES + 64];
    // The warning names the file the record was meant for: the given record path, else the one
    // DumpRecordPath derives from the image.
    if (dump.recordPath)
      snprintf(path, sizeof path, "%s", dump.recordPath);
    else
      DumpRecordPath(dump.imagePath, path, sizeof path);
    // Only the part after the last separator goes into the warning, as UTF-8; a path without one
    // is used whole.
    const char* slash = LastSeparator(path);
    PathToUtf8(slash ? slash + 1 : path, name, sizeof name);
    snprintf(warning, sizeof warning, "Warning: couldn't write the dump record %s", name);
    logPosition += LogLine(logPosition, warning);
  }
}
