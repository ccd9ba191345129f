#pragma once
// Platform API: dropped files (window manager).

#include "platform/api/Types.h"
