#pragma once
// Platform API: LoadLibraryA, GetProcAddress and page allocation (networking).

#include "platform/api/Types.h"
