#pragma once
// The whole platform API, for code that uses many of its parts.

#include "platform/api/Types.h"
#include "platform/api/Kernel.h"
#include "platform/api/Winsock.h"
#include "platform/api/Icmp.h"
#include "platform/api/Registry.h"
#include "platform/api/User.h"
#include "platform/api/Gdi.h"
#include "platform/api/Comctl.h"
#include "platform/api/Shell.h"
