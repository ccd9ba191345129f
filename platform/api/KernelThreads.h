#pragma once
// Platform API: events, threads, waits and the tick counter (threads).

#include "platform/api/Types.h"
