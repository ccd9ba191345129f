#pragma once
// Platform API: wsprintfA (foundation).

#include "platform/api/Types.h"
