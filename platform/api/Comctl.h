#pragma once
// Platform API: list control (drawing).

#include "platform/api/Types.h"
