/*
 * Plays the operating system for the engine from state held in memory. Registry values, monitors,
 * host windows and forms live in one SimulatedOs object, while file reads go to the real file
 * system after a check against the unreadable set. Forms are shared records: the engine holds a
 * SimForm that changes the record, and the world's side reads or paints the same record. Registry
 * writes, form creation and placement, fills and beeps also go to the journal. Reset has to run
 * before the default monitor exists.
 */
#include "platform/sim/sim_os.h"

#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>

#include "platform/com/journal.h"
#include "platform/sim/virtual_clock.h"

namespace sim {

// Owned jointly by the forms_ list and the SimForm. The list keeps the record after the form
// object is gone, so destroyed tells live forms from dead ones.
struct SimulatedOs::FormRecord {
  World::FormState state;
  HDC dc;
  std::function<void(vod::os::PaintSurface&)> paint_handler;
  bool destroyed = false;
};

namespace {

// Window and device-context handles are never reused within a process, so a form the engine kept from
// before a reset cannot be mistaken for a window made after it.
std::uintptr_t NextHandleValue() {
  // One counter serves windows and device contexts, so their values never coincide: the first
  // handle is 0x10010, the next 0x10020.
  static std::uintptr_t last = 0x10000;
  last += 0x10;
  return last;
}

template <typename Handle>
Handle NextHandle() {
  return reinterpret_cast<Handle>(NextHandleValue());
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string RectText(const RECT& rect) {
  return std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " + std::to_string(rect.right) + ", " +
         std::to_string(rect.bottom);
}

// A path with a NUL byte would name a different file once it reaches the system.
bool IsUsablePath(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

// One spelling per file for the unreadable set: "./a/../b" and "b" are the same path.
std::string Normalized(const std::string& path) {
  // A relative path is resolved against the current directory at the time of the call. If that
  // fails, the path is compared as written. Normalising works on the text alone and does not
  // follow symbolic links.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

// An open key knows its path but not the registry map; writes go through the store callback it was
// given.
class SimRegistryKey final : public vod::os::RegistryKey {
 public:
  using Store = std::function<void(const std::string& name, std::uint32_t value)>;
  SimRegistryKey(std::string path, Store store) : path_(std::move(path)), store_(std::move(store)) {}

  // Stores first, then records a line such as RegSetValue "Path" "Name" 5.
  bool WriteDword(const std::string& name, std::uint32_t value) override {
    store_(name, value);
    platform::TheJournal().Record("RegSetValue " + Quoted(path_) + " " + Quoted(name) + " " + std::to_string(value));
    return true;
  }

 private:
  std::string path_;
  Store store_;
};

// Draws no pixels: each fill becomes a journal line, and the device context is only a handle value
// to pass along.
class SimPaintSurface final : public vod::os::PaintSurface {
 public:
  explicit SimPaintSurface(HDC dc) : dc_(dc) {}

  HDC Dc() override { return dc_; }

  void FillRegionWithSysColor(const RECT& rect, int color_index) override {
    platform::TheJournal().Record("FillRegionWithSysColor(" + RectText(rect) + ", " + std::to_string(color_index) +
                                  ")");
  }

  void FillRectWithBrushValue(const RECT& rect, std::uintptr_t brush_value) override {
    platform::TheJournal().Record("FillRectWithBrushValue(" + RectText(rect) + ", " + std::to_string(brush_value) +
                                  ")");
  }

 private:
  HDC dc_;
};

// The simulated form draws no frame, so its window and its client area have the same size.
class SimForm final : public vod::os::Form {
 public:
  explicit SimForm(std::shared_ptr<SimulatedOs::FormRecord> record) : record_(std::move(record)) {}
  SimForm(const SimForm&) = delete;
  SimForm& operator=(const SimForm&) = delete;

  // The record may outlive this object in forms_, so it is marked dead rather than removed.
  // Clearing the handler releases whatever the handler captured.
  ~SimForm() override {
    record_->destroyed = true;
    record_->paint_handler = nullptr;
  }

  HWND Handle() override { return record_->state.handle; }
  void SetBlackBackground() override { record_->state.black = true; }
  // Placement is journalled call by call: the order in which a form takes its bounds is the engine's.
  void SetLeft(int left) override {
    Journal("SetLeft", left);
    record_->state.left = left;
  }
  void SetTop(int top) override {
    Journal("SetTop", top);
    record_->state.top = top;
  }
  void SetHeight(int height) override {
    Journal("SetHeight", height);
    // Negative sizes are stored as 0, but the journal keeps the value as given: SetHeight(-5) is
    // recorded with -5.
    record_->state.height = std::max(height, 0);
  }
  void SetWidth(int width) override {
    Journal("SetWidth", width);
    record_->state.width = std::max(width, 0);
  }

  void ShowAndBringToFront() override {
    record_->state.visible = true;
    // Counts calls, not changes, so showing a form that is already visible adds one too.
    ++record_->state.shown_count;
  }

  RECT ClientRect() override { return RECT{0, 0, record_->state.width, record_->state.height}; }

  void SetPaintHandler(std::function<void(vod::os::PaintSurface&)> handler) override {
    record_->paint_handler = std::move(handler);
  }

 private:
  void Journal(const char* method, int value) const {
    platform::TheJournal().Record(Quoted(record_->state.caption) + "." + method + "(" + std::to_string(value) + ")");
  }

  std::shared_ptr<SimulatedOs::FormRecord> record_;
};

}  // namespace

// The lock is checked only on opening, with the path compared exactly as spelled. The callback
// holds a copy of the path and a pointer to this object, so a key must not outlive the
// SimulatedOs. Writing the same name again replaces the value.
std::unique_ptr<vod::os::RegistryKey> SimulatedOs::OpenCurrentUserKey(const std::string& path) {
  if (locked_keys_.count(path)) return nullptr;
  return std::make_unique<SimRegistryKey>(
      path, [this, path](const std::string& name, std::uint32_t value) { registry_[{path, name}] = value; });
}

// The unreadable set is not consulted here, so a file made unreadable still exists but cannot be
// opened.
bool SimulatedOs::FileExists(const std::string& path) { return vod::os::linux_files::IsRegularFile(path); }

std::unique_ptr<vod::os::FileReader> SimulatedOs::OpenForReading(const std::string& path) {
  // The usability test comes first, so an empty path or one with a NUL byte is refused before it
  // is normalised.
  if (!IsUsablePath(path) || unreadable_paths_.count(Normalized(path))) return nullptr;
  return vod::os::linux_files::OpenForReading(path);
}

std::vector<RECT> SimulatedOs::Monitors() { return monitors_; }

// Searches host windows, then live forms. A null, unknown or destroyed window has no rectangle,
// which differs from a window of size 0.
std::optional<RECT> SimulatedOs::ClientRect(HWND window) {
  if (!window) return std::nullopt;
  if (const auto host = host_windows_.find(window); host != host_windows_.end()) return host->second;
  for (const auto& form : forms_)
    if (!form->destroyed && form->state.handle == window) return RECT{0, 0, form->state.width, form->state.height};
  return std::nullopt;
}

std::unique_ptr<vod::os::Form> SimulatedOs::CreateForm(const vod::os::FormDescription& description) {
  platform::TheJournal().Record("CreateForm " + Quoted(description.caption));
  auto record = std::make_shared<FormRecord>();
  // A new form starts hidden whatever the description says, and negative client sizes become 0.
  record->state = World::FormState{.handle = NextHandle<HWND>(),
                                   .caption = description.caption,
                                   .borderless = description.borderless,
                                   .visible = false,
                                   .black = false,
                                   .left = description.left,
                                   .top = description.top,
                                   .width = std::max(description.client_width, 0),
                                   .height = std::max(description.client_height, 0),
                                   .shown_count = 0};
  record->dc = NextHandle<HDC>();
  // The list takes its share before the record is moved into the form on the next line; the other
  // way round it would store a null pointer.
  forms_.push_back(record);
  return std::make_unique<SimForm>(std::move(record));
}

void SimulatedOs::Beep(std::uint32_t frequency_hz, std::uint32_t duration_ms) {
  platform::TheJournal().Record("Beep(" + std::to_string(frequency_hz) + ", " + std::to_string(duration_ms) + ")");
}

// Forgets the forms without destroying them. A SimForm the engine still holds keeps its own record
// alive, but lookups, listing and painting no longer find it.
void SimulatedOs::Reset() {
  registry_.clear();
  locked_keys_.clear();
  monitors_ = {RECT{0, 0, 1920, 1080}};
  host_windows_.clear();
  forms_.clear();
  unreadable_paths_.clear();
}

void SimulatedOs::SetMonitors(std::vector<RECT> monitors) { monitors_ = std::move(monitors); }

HWND SimulatedOs::CreateHostWindow(LONG client_width, LONG client_height) {
  const HWND window = NextHandle<HWND>();
  host_windows_[window] = RECT{0, 0, std::max<LONG>(client_width, 0), std::max<LONG>(client_height, 0)};
  return window;
}

// Tells a value that was never written, which gives nullopt, from a stored 0.
std::optional<std::uint32_t> SimulatedOs::RegistryValue(const std::string& key, const std::string& name) const {
  const auto found = registry_.find({key, name});
  if (found == registry_.end()) return std::nullopt;
  return found->second;
}

void SimulatedOs::LockRegistryKey(const std::string& key) { locked_keys_.insert(key); }

// Normalised the same way as in OpenForReading, otherwise two spellings of one file would not
// match.
void SimulatedOs::MakeUnreadable(const std::string& path) { unreadable_paths_.insert(Normalized(path)); }

// Returns copies in creation order, so later changes to a form do not show in a list already
// taken.
std::vector<World::FormState> SimulatedOs::Forms() const {
  std::vector<World::FormState> states;
  for (const auto& form : forms_)
    if (!form->destroyed) states.push_back(form->state);
  return states;
}

// Does nothing for an unknown or destroyed form, or for one without a paint handler.
void SimulatedOs::PaintForm(HWND form) {
  const auto found = std::find_if(forms_.begin(), forms_.end(), [form](const auto& record) {
    return !record->destroyed && record->state.handle == form;
  });
  if (found == forms_.end()) return;
  // Held here, so that a handler which destroys its own form does not pull itself from under its feet.
  const std::shared_ptr<FormRecord> record = *found;
  // A copy is called because destroying the form clears paint_handler, and so would destroy the
  // function while it is still running.
  const std::function<void(vod::os::PaintSurface&)> handler = record->paint_handler;
  if (!handler) return;
  SimPaintSurface surface(record->dc);
  handler(surface);
}

// Created on first use and shared by all callers. Its monitor list stays empty until Reset or
// SetMonitors fills it.
SimulatedOs& TheSimulatedOs() {
  static SimulatedOs os;
  return os;
}

// The clock is separate from SimulatedOs, so it has to be set back here as well.
void ResetOs() {
  TheSimulatedOs().Reset();
  TheVirtualClock().Set(0);
}

}  // namespace sim
