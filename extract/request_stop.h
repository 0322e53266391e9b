// What the worker needs of the stop command: the console's command byte, sent only while no stop
// came. Worker thread.
#pragma once
#include <stdint.h>

#include "../adapter/adapter.h"

// Sends `command` with the result in `sent`, unless a stop was requested first: false then, and
// nothing is sent.
bool SendCommandUnlessStopped(uint8_t command, XferResult* sent);
