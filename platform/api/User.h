#pragma once
// Platform API: window manager (window manager).

#include "platform/api/Types.h"
