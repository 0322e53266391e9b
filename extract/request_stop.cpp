// The stop command. Runs on the interface thread, usually while the worker is blocked in a read
// on the same adapter.
#include "../adapter/adapter.h"
#include "../app/app.h"
#include "extract.h"
#include "protocol.h"

int RequestStop(HWND dialog) {
  if (!g_connected.load()) {
    MessageBoxA(dialog, "You must first connect USB Kavrel in USB Menu", "Error", MB_ICONINFORMATION);
    return 0;
  }
  PurgeAdapter();
  SendProtocolByte(BYTE_STOP);
  // A worker that sees the loop flag cleared must also see the stop, or a stopped extraction
  // would be reported as finished: the two stores are sequentially consistent, in this order.
  g_stopRequested.store(1);
  g_transferRunning.store(0);
  return 1;
}
