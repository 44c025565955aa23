/*
 * Switches the process-wide runtime over to one installation, and asks a graph's filters for their
 * own durations. Activation empties the class registry before filling it again, so classes of the
 * installation active before do not linger. Only a pointer to the installation is kept here, so it
 * must outlive its time as the active one.
 */
#include "platform/graph/installation.h"

#include <algorithm>

#include "os/os.h"
#include "platform/com/journal.h"
#include "platform/graph/filter_graph.h"

namespace platform {

namespace {

constexpr CLSID kFilterGraphClass = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

Installation* active = nullptr;

}  // namespace

void Activate(Installation& installation) {
  active = &installation;
  com::Classes().Clear();
  com::ClassInfo graph;
  graph.name = L"Filter Graph Manager";
  graph.create = CreateFilterGraph;
  com::Classes().Register(kFilterGraphClass, std::move(graph));
  installation.RegisterClasses(com::Classes());
  vod::os::Install(&installation.Os());
  SetTimeSource(&installation.Time());
  TheJournal().SetRecording(installation.KeepsJournal());
}

Installation* ActiveInstallation() { return active; }

std::optional<REFERENCE_TIME> LongestFilterDuration(const GraphMembers& members) {
  std::optional<REFERENCE_TIME> longest;
  for (const GraphMember& member : members) {
    IMediaSeeking* seeking = nullptr;
    if (member.filter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)) != S_OK || !seeking)
      continue;
    const Ref<IMediaSeeking> held = Ref<IMediaSeeking>::Adopt(seeking);
    LONGLONG duration = 0;
    // The first answer is compared with itself, so a reported 0 still counts as known; 50 and then
    // 30 leaves 50.
    if (held->GetDuration(&duration) == S_OK) longest = std::max(longest.value_or(duration), duration);
  }
  return longest;
}

}  // namespace platform
