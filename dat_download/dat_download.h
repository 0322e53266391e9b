// Get Redump DATs: downloads Redump's GameCube and Wii DATs and installs them where the Redump
// check reads them.
#pragma once

#include <string>

#include "dat_check.h"

// What a download is asked to do, and how it went. Filled by whoever starts the worker; the
// results are the worker's until it has ended.
struct DatDownloadJob {
  const char* baseUrl;        // ending in "/datfile/"; null: KAVREL_REDUMP_URL, else Redump's
  bool boxWhenAllInstalled;   // the end's box also when every DAT was installed (the window)
  // Results.
  DatSummary installed[2];    // the DATs installed, in the order of the systems
  int installedCount;
  bool allInstalled;
  bool stopped;
};

// "12,345": a count of games as the end's box and kavrel dats say it.
std::string Grouped(unsigned n);

// Body of the download worker; the argument is the DatDownloadJob, which must outlive the thread.
// Clears g_workerActive as its last act.
void DatDownloadThread(void* job);
