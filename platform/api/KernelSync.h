#pragma once
// Platform API: critical sections (foundation).

#include "platform/api/Types.h"
