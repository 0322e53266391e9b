// The stop command. Runs on the window's interface thread or the console's Ctrl+C handler, usually
// while the worker is blocked in a read on the same adapter.
#include "../adapter/adapter.h"
#include "extract.h"
#include "protocol.h"

void RequestStop() {
  PurgeAdapter();
  SendProtocolByte(BYTE_STOP);
  // A worker that sees the loop flag cleared must also see the stop, or a stopped extraction
  // would be reported as finished: the two stores are sequentially consistent, in this order.
  g_stopRequested.store(1);
  g_transferRunning.store(0);
}
