// What of the current graph decodes in the host: the decoding elements in the bins of its filters.
#pragma once

#include <gst/gst.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "platform/gst/gst_filter.h"

namespace gsttest {

// Walks the graph's filters, then each filter's bin with its nested bins, and returns the names of
// elements whose factory class contains "Decoder"; without a graph the list is empty.
inline std::vector<std::string> DecodersInTheHost() {
  std::vector<std::string> found;
  IEnumFilters* filters = nullptr;
  if (!vod::EngineState.Graph || vod::EngineState.Graph->EnumFilters(&filters) != S_OK) return found;
  IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    // Only filters built on `GstFilter` have a bin to look into; others are passed over.
    if (auto* ours = dynamic_cast<platform::gst::GstFilter*>(filter)) {
      GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(ours->Bin()));
      GValue item = G_VALUE_INIT;
      while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        GstElement* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        const char* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
        if (klass && std::strstr(klass, "Decoder")) found.push_back(GST_ELEMENT_NAME(element));
        // The value holds the reference to the element, so the name is copied out before this
        // reset drops it.
        g_value_reset(&item);
      }
      g_value_unset(&item);
      gst_iterator_free(elements);
    }
    filter->Release();
  }
  filters->Release();
  return found;
}

}  // namespace gsttest
