// The one include for COM and DirectShow: the system's headers on Windows, our declarations elsewhere.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <dshow.h>
#include <dmodshow.h>
#include <vmr9.h>
#else
#include "platform/com/interfaces.h"
#include "platform/com/runtime.h"
#endif
