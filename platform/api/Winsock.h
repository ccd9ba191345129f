#pragma once
// Platform API: Windows Sockets subset (networking).

#include "platform/api/Types.h"
