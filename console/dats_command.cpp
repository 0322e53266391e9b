// kavrel dats: downloads and installs Redump's DATs as Get Redump DATs… does, and prints a line
// for each DAT installed.
#include <string>

#include "../dat_download/dat_download.h"
#include "../front_end/front_end.h"
#include "command_support.h"
#include "commands.h"
#include "console_front_end.h"
#include "console_output.h"

static DatDownloadJob g_job;

int RunDats(const CommandLine& line) {
  InstallConsoleStopHandler();
  StartConsoleJob(false, true);
  g_job = DatDownloadJob{};
  g_job.baseUrl = line.url.empty() ? nullptr : line.url.c_str();
  RunWorker(DatDownloadThread, &g_job);
  for (int i = 0; i < g_job.installedCount; i++) {
    const DatSummary& dat = g_job.installed[i];
    std::string text = std::string(dat.system) + " \xC2\xB7 ";
    text += dat.date[0] ? std::string("DAT of ") + dat.date : std::string("no date");
    text += " \xC2\xB7 " + Grouped(dat.games) + " games";
    PrintResult(text.c_str());
  }
  return g_job.allInstalled && !g_job.stopped ? 0 : 1;
}
