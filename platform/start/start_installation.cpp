/*
 * Reads one environment variable to decide which installation serves the process, then puts it in
 * force. Chosen turns the value into a Choice and StartDefaultInstallation acts on it. An
 * unmatched value is reported and NoInstallation is activated in its place, so later callers still
 * find an active object, one that answers with null, false or nothing. CreateHostWindow asks
 * whichever installation is active at that moment, so it gives a window only after a start.
 */
#include "platform/start/start_installation.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "os/os.h"
#include "platform/graph/installation.h"
#include "platform/sim/world.h"
#ifdef VOD_HAVE_GSTREAMER
#include "platform/gst/installation.h"
#endif

namespace platform {

namespace {

constexpr const char* kInstallationVariable = "VODENGINE_INSTALLATION";

// Control bytes are spelled out, so that the message stays one line whatever the variable holds.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test below
    // 0x20; as unsigned it is copied unchanged. A newline becomes the four characters \x0A.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// What serves when the environment names no installation: nothing is installed and no file exists.
class NoServices final : public vod::os::Services {
 public:
  std::unique_ptr<vod::os::RegistryKey> OpenCurrentUserKey(const std::string&) override { return nullptr; }
  bool FileExists(const std::string&) override { return false; }
  std::unique_ptr<vod::os::FileReader> OpenForReading(const std::string&) override { return nullptr; }
  std::vector<RECT> Monitors() override { return {}; }
  std::optional<RECT> ClientRect(HWND) override { return std::nullopt; }
  std::unique_ptr<vod::os::Form> CreateForm(const vod::os::FormDescription&) override { return nullptr; }
  void Beep(std::uint32_t, std::uint32_t) override {}
};

class NoInstallation final : public Installation {
 public:
  const char* Name() const override { return "none"; }
  // Clearing also drops classes that were registered earlier, so none of them can still be
  // created.
  void RegisterClasses(com::ClassRegistry& registry) override { registry.Clear(); }
  vod::os::Services& Os() override { return services_; }
  TimeSource& Time() override { return SteadyTime(); }
  std::unique_ptr<GraphPlayback> NewPlayback(const GraphMembers&) override { return nullptr; }
  std::string Summary() const override { return "none"; }

 private:
  NoServices services_;
};

enum class Choice { Simulated, Gstreamer, Unknown };

Choice Chosen() {
  const char* value = std::getenv(kInstallationVariable);
#ifdef VOD_HAVE_GSTREAMER
  // Only an unset variable takes the default. The comparisons are exact, so "GST" ends as Unknown.
  if (!value) return Choice::Gstreamer;
  if (std::string_view(value) == "gst") return Choice::Gstreamer;
#else
  if (!value) return Choice::Simulated;
#endif
  if (std::string_view(value) == "sim") return Choice::Simulated;
  return Choice::Unknown;
}

}  // namespace

const char* InstallationNames() {
#ifdef VOD_HAVE_GSTREAMER
  return "gst, sim";
#else
  return "sim";
#endif
}

const char* StartDefaultInstallation() {
  switch (Chosen()) {
    case Choice::Simulated:
      sim::ResetWorld();
      return "sim";
#ifdef VOD_HAVE_GSTREAMER
    case Choice::Gstreamer:
      Activate(gst::GstreamerInstallation());
      return "gst";
#else
    // Chosen does not return this value in a build without GStreamer; the label keeps the switch
    // complete.
    case Choice::Gstreamer:
#endif
    case Choice::Unknown:
      break;
  }
  std::fprintf(stderr, "vodengine: %s=\"%s\" names no installation; valid values: %s\n", kInstallationVariable,
               Printable(std::getenv(kInstallationVariable)).c_str(), InstallationNames());
  // Static, because the installation goes on serving after this function returns.
  static NoInstallation none;
  Activate(none);
  return nullptr;
}

HWND CreateHostWindow(LONG client_width, LONG client_height) {
  Installation* active = ActiveInstallation();
  return active ? active->CreateHostWindow(client_width, client_height) : nullptr;
}

}  // namespace platform
