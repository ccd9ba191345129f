#pragma once
// Platform API: files and paths (foundation).

#include "platform/api/Types.h"
