#include "platform/gst/loading_ahead.h"

#include <gst/gst.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/gst/audio_output.h"
#include "platform/gst/codecs.h"
#include "platform/gst/demultiplexer_elements.h"
#include "platform/gst/demultiplexer_session.h"
#include "platform/gst/video_output.h"

namespace platform::gst {

namespace {

std::vector<const char*> ElementsOfTheGraphs() {
  // The file source's plugin brings the core elements (queues, tees, selectors, caps filters) with it.
  std::vector<const char*> elements = {"filesrc", kStreamFromMediaProcess};
  elements.insert(elements.end(), std::begin(demultiplexers::kAll), std::end(demultiplexers::kAll));
  for (const std::vector<const char*>& more : {AudioOutputElements(), VideoOutputElements(), InstalledCodecElements()})
    elements.insert(elements.end(), more.begin(), more.end());
  return elements;
}

// The worker runs GStreamer's code only, never ours: a thread of ours could neither be waited for at the
// library's unload (which holds the dynamic loader's lock that a plugin's loading takes) nor be left
// running past it (its code goes with the library), and GLib and GStreamer are never unloaded. So its task
// is gst_plugin_feature_load itself, called as a pool's function: the feature in the first argument, the
// second (no user data) and the result unused. The references it keeps are to features the registry keeps
// for the process's life.
const GFunc kLoadFeature = reinterpret_cast<GFunc>(G_CALLBACK(gst_plugin_feature_load));

struct Loading {
  std::mutex mutex;
  bool started = false;
  GThreadPool* worker = nullptr;
};

Loading& TheLoading() {
  static Loading loading;
  return loading;
}

}  // namespace

void StartLoadingAhead() {
  Loading& loading = TheLoading();
  std::lock_guard lock(loading.mutex);
  if (loading.started) return;
  loading.started = true;
  // One feature of each plugin not loaded yet; the worker takes over the reference.
  std::set<std::string> plugins;
  std::vector<GstPluginFeature*> features;
  const auto want = [&](GstPluginFeature* feature) {
    const gchar* name = gst_plugin_feature_get_plugin_name(feature);
    GstPlugin* plugin = name ? gst_registry_find_plugin(gst_registry_get(), name) : nullptr;
    const bool wanted = plugin && !gst_plugin_is_loaded(plugin) && plugins.insert(name).second;
    if (plugin) gst_object_unref(plugin);
    if (wanted) features.push_back(GST_PLUGIN_FEATURE(gst_object_ref(feature)));
  };
  for (const char* factory : ElementsOfTheGraphs())
    if (GstElementFactory* found = gst_element_factory_find(factory)) {
      want(GST_PLUGIN_FEATURE(found));
      gst_object_unref(found);
    }
  // The WAVE parser asks the type finders whether its data is a compressed stream.
  GList* finders = gst_type_find_factory_get_list();
  for (GList* finder = finders; finder; finder = finder->next) want(GST_PLUGIN_FEATURE(finder->data));
  gst_plugin_feature_list_free(finders);
  if (features.empty()) return;
  // The plugins with fewest features first: a plugin's loading takes about as long as it has features to
  // register, and a file opened at once waits for every plugin loaded before the one it needs (the loading
  // holds GStreamer's lock), so the big decoders' plugin keeps no small one waiting.
  std::map<std::string, guint> sizes;
  for (const std::string& plugin : plugins) {
    GList* listed = gst_registry_get_feature_list_by_plugin(gst_registry_get(), plugin.c_str());
    sizes[plugin] = g_list_length(listed);
    gst_plugin_feature_list_free(listed);
  }
  std::stable_sort(features.begin(), features.end(), [&](GstPluginFeature* a, GstPluginFeature* b) {
    return sizes[gst_plugin_feature_get_plugin_name(a)] < sizes[gst_plugin_feature_get_plugin_name(b)];
  });
  loading.worker = g_thread_pool_new(kLoadFeature, nullptr, 1, FALSE, nullptr);
  for (GstPluginFeature* feature : features) g_thread_pool_push(loading.worker, feature, nullptr);
}

void WaitForLoadingAhead() {
  Loading& loading = TheLoading();
  std::lock_guard lock(loading.mutex);
  if (loading.worker) g_thread_pool_free(loading.worker, FALSE, TRUE);
  loading.worker = nullptr;
}

void LeaveLoadingAhead() {
  Loading& loading = TheLoading();
  std::lock_guard lock(loading.mutex);
  if (loading.worker) g_thread_pool_free(loading.worker, FALSE, FALSE);
  loading.worker = nullptr;
}

}  // namespace platform::gst
