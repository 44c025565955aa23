// The one include for COM and DirectShow: the system's headers on Windows, our declarations elsewhere.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <dshow.h>
#include <dmodshow.h>
// The Video Mixing Renderer 9 declarations use Direct3D 9 types and expect them declared first.
#include <d3d9.h>
#include <vmr9.h>
#else
#include "platform/com/interfaces.h"
#include "platform/com/runtime.h"
#endif
