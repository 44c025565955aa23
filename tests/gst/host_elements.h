// What of the current graph plays in the host: the elements in the bins of its filters that decode or render.
#pragma once

#include <gst/gst.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_state.h"
#include "platform/gst/gst_filter.h"

namespace gsttest {

// The names of the elements in the bins of the current graph's filters, in the host, that `pick` takes.
template <class Pick>
std::vector<std::string> ElementsInTheHost(Pick pick) {
  std::vector<std::string> found;
  IEnumFilters* filters = nullptr;
  if (!vod::EngineState.Graph || vod::EngineState.Graph->EnumFilters(&filters) != S_OK) return found;
  IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    if (auto* ours = dynamic_cast<platform::gst::GstFilter*>(filter)) {
      GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(ours->Bin()));
      GValue item = G_VALUE_INIT;
      while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        GstElement* element = GST_ELEMENT(g_value_get_object(&item));
        if (pick(element)) found.push_back(GST_ELEMENT_NAME(element));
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

inline std::vector<std::string> DecodersInTheHost() {
  return ElementsInTheHost([](GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    const char* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass && std::strstr(klass, "Decoder");
  });
}

// The sinks that render in the host: every sink but the fakesinks that only keep a stream's time.
inline std::vector<std::string> RenderersInTheHost() {
  return ElementsInTheHost([](GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK) && factory &&
           std::string_view(GST_OBJECT_NAME(factory)) != "fakesink";
  });
}

}  // namespace gsttest
