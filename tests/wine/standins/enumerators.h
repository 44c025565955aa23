// The pin and media-type enumerators every stand-in hands out: snapshots taken when they are made.
#pragma once

#include <vector>

#include "com.h"

namespace standins {

HRESULT MakePinEnumerator(const std::vector<IPin*>& pins, IEnumPins** out);
HRESULT MakeTypeEnumerator(const std::vector<const AM_MEDIA_TYPE*>& types, IEnumMediaTypes** out);

}  // namespace standins
