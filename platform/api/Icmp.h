#pragma once
// Platform API: ICMP echo module (networking).

#include "platform/api/Types.h"
