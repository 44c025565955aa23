/*
 * Holds the process-wide services that the other platform code shares: a journal of text entries,
 * a list of live objects, a replaceable time source, and text conversions for GUIDs, result codes
 * and UTF-8. The journal and the live-object list are created on first use. LiveObject's
 * constructor and destructor keep the list current, and its readers take the same mutex. Callers
 * read the time through Time(), which returns the steady clock until SetTimeSource installs
 * another source.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/com/clock.h"
#include "platform/com/journal.h"
#include "platform/com/live_objects.h"

namespace platform {

void Journal::Record(std::string entry) {
  if (recording_) entries_.push_back(std::move(entry));
}
void Journal::Clear() { entries_.clear(); }

// An empty prefix matches every entry. An entry shorter than the prefix cannot match, because
// substr stops at the entry's end.
std::vector<std::string> Journal::Matching(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const auto& e : entries_)
    if (std::string_view(e).substr(0, prefix.size()) == prefix) out.push_back(e);
  return out;
}

bool Journal::Contains(std::string_view entry) const { return Find(entry) != npos; }

// Compares whole entries, not prefixes. Passing the last hit plus one as `from` finds the next
// occurrence; a start past the end gives npos.
std::size_t Journal::Find(std::string_view entry, std::size_t from) const {
  for (std::size_t i = from; i < entries_.size(); ++i)
    if (entries_[i] == entry) return i;
  return npos;
}

Journal& TheJournal() {
  static Journal journal;
  return journal;
}

std::string GuidText(const GUID& g) {
  // The text is 38 characters long, braces and hyphens included, plus the terminating zero.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::string HresultText(HRESULT hr) {
  if (hr == S_OK) return "S_OK";
  if (hr == S_FALSE) return "S_FALSE";
  char buf[16];
  // The cast prints the bit pattern rather than a negative number: E_FAIL becomes 0x80004005.
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

std::string Narrow(std::wstring_view text) {
  std::string out;
  for (wchar_t wc : text) {
    auto c = static_cast<std::uint32_t>(wc);
    // Reverses Widen's escape for bad bytes: 0xDCFF turns back into the single byte 0xFF, so such
    // text survives a round trip.
    if (c >= 0xDC80 && c <= 0xDCFF) {  // a byte that was not valid text, kept as it came
      out += static_cast<char>(c - 0xDC00);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // For example, 0xE9 gives 0xC3 (0xC0 | 3) followed by 0xA9 (0x80 | 0x29).
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring Widen(std::string_view text) {
  std::wstring out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    std::uint32_t cp = 0;
    // Stays 0 for a byte that cannot start a sequence, such as a stray continuation byte, which
    // makes it invalid below.
    std::size_t len = 0;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    }
    // The length is checked before any continuation byte is read, so a sequence cut off at the end
    // never reads past the text.
    bool valid = len > 0 && i + len <= n;
    for (std::size_t k = 1; valid && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) valid = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not valid text either.
    static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, C0 80 decodes to 0 with a length of 2, which is below 0x80, so it is refused.
    if (valid && (cp < kMinimum[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) valid = false;
    if (valid) {
      out += static_cast<wchar_t>(cp);
      i += len;
    } else {
      // Only one byte is consumed, so decoding resumes at the very next one: E2 41 becomes 0xDCE2
      // and then 'A'.
      out += static_cast<wchar_t>(0xDC00 + c);
      ++i;
    }
  }
  return out;
}

namespace {
struct LiveRegistry {
  std::mutex mutex;
  std::vector<const LiveObject*> objects;
};
// The first LiveObject constructed builds the registry before its own constructor ends, so the
// registry also outlives LiveObjects with static lifetime.
LiveRegistry& Live() {
  static LiveRegistry registry;
  return registry;
}
}  // namespace

LiveObject::LiveObject(std::string kind) : kind_(std::move(kind)) {
  std::lock_guard lock(Live().mutex);
  Live().objects.push_back(this);
}

LiveObject::~LiveObject() {
  std::lock_guard lock(Live().mutex);
  auto& v = Live().objects;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

std::size_t LiveObjectCount() {
  std::lock_guard lock(Live().mutex);
  return Live().objects.size();
}

std::vector<std::string> LiveObjectKinds() {
  // A destructor must take this mutex to leave the list, so the pointers stay valid throughout the
  // loop.
  std::lock_guard lock(Live().mutex);
  std::vector<std::string> kinds;
  for (const auto* o : Live().objects) kinds.push_back(o->LiveKind());
  return kinds;
}

namespace {
class SteadyTime final : public TimeSource {
 public:
  REFERENCE_TIME Now() override {
    using namespace std::chrono;
    // REFERENCE_TIME counts units of 100 nanoseconds, so one second is 10,000,000. The clock's
    // starting point is arbitrary; only differences between readings mean something.
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
  }
};
SteadyTime steady_time;
TimeSource* current_time = &steady_time;
}  // namespace

TimeSource& Time() { return *current_time; }
TimeSource& SteadyTime() { return steady_time; }
// Null restores the steady clock. Only the pointer is kept, so a source must stay alive until it
// is replaced.
void SetTimeSource(TimeSource* source) { current_time = source ? source : &steady_time; }

}  // namespace platform
