#pragma once
// Platform API: drawing (drawing).

#include "platform/api/Types.h"
