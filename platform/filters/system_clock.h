// The system reference clock over the installation's time source (platform/com/clock.h).
#pragma once

#include "platform/com/interfaces.h"

namespace platform::filters {

HRESULT CreateSystemClock(const CLSID& clsid, REFIID riid, void** object);

}  // namespace platform::filters
