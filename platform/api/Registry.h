#pragma once
// Platform API: registry (application).

#include "platform/api/Types.h"
