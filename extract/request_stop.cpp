// The stop command, and the one command that must never cross it: the byte that starts the console.
// RequestStop runs on the window's interface thread or the console's stop handler, usually while the
// worker is blocked in a read on the same adapter.
#include "request_stop.h"

#include <mutex>

#include "../adapter/adapter.h"
#include "extract.h"
#include "protocol.h"

// A stop and the command byte exclude each other, so the console hears them in the order the worker
// sees them: a stop that came first sends its BYTE_STOP to an idle console and the command never
// goes; one that comes later follows the command, and the console hears it while its replies are due.
static std::mutex g_commandLock;

void RequestStop() {
  std::lock_guard<std::mutex> hold(g_commandLock);
  PurgeAdapter();
  SendProtocolByte(BYTE_STOP);
  // Set last: a worker that sees the stop and ends may have the adapter closed behind it, and the
  // console must have had its byte by then.
  g_stopRequested.store(1);
  g_transferRunning.store(0);
}

bool SendCommandUnlessStopped(uint8_t command, XferResult* sent) {
  std::lock_guard<std::mutex> hold(g_commandLock);
  if (g_stopRequested.load()) return false;
  *sent = SendProtocolByte(command);
  return true;
}
