/*
 * Predicts the result and visible state of each engine call and lists where the engine differs.
 * Step is the way in: it moves the private fields on for one call, then compares them with the
 * Observation taken after it, so calls must be fed in the order they were made. An open picks a
 * Recipe from kind, card and mode, and that recipe decides track counts, possible error codes and
 * the device calls of a channel choice. Positions come from a small clock driven by the virtual
 * time passed in. Where a failed build leaves several values possible, the observed one is adopted
 * for later calls.
 */
#include "sequence_model.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "graph/catalogue.h"
#include "vodengine.h"

namespace engine_test::sequences {

namespace {

constexpr REFERENCE_TIME kUnitsPerMs = 10000;

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Removed: return "removed";
    case FaultKind::FailsWithError: return "fails E_FAIL";
    case FaultKind::FailsWithSFalse: return "fails S_FALSE";
  }
  return "?";
}

// A set iterates in ascending order, so 0 and -17 come out as "{-17, 0}" whatever the order of
// insertion. A length over 1 means a value already follows the brace, which is when a comma is
// due; an empty set gives "{}".
std::string SetText(const std::set<std::int32_t>& values) {
  std::string text = "{";
  for (const std::int32_t value : values) text += (text.size() > 1 ? ", " : "") + std::to_string(value);
  return text + "}";
}

}  // namespace

const std::vector<FaultClass>& FaultClasses() {
  namespace clsid = vod::clsid;
  // Fault::class_index points into this vector and DrawWorld draws the index from its size, so
  // adding, removing or reordering entries changes the worlds an old seed produces. The entries
  // hold addresses of the catalogue's constants, not copies, and ClockInstallable compares those
  // addresses.
  static const std::vector<FaultClass> classes = {
      {"SystemClock", &clsid::SystemClock},
      {"DSoundRender", &clsid::DSoundRender},
      {"VideoMixingRenderer9", &clsid::VideoMixingRenderer9},
      {"VideoMixingRenderer", &clsid::VideoMixingRenderer},
      {"VideoRenderer", &clsid::VideoRenderer},
      {"InfTee", &clsid::InfTee},
      {"MPEG1Splitter", &clsid::MPEG1Splitter},
      {"WAVEParser", &clsid::WAVEParser},
      {"WMAsfReader", &clsid::WMAsfReader},
      {"DMOWrapperFilter", &clsid::DMOWrapperFilter},
      {"PrimaryFileSource", &clsid::PrimaryFileSource},
      {"SecondaryFileSource", &clsid::SecondaryFileSource},
      {"MatroskaSource", &clsid::MatroskaSource},
      {"MainConceptDemux", &clsid::MainConceptDemux},
      {"CardSplitter", &clsid::CardSplitter},
      {"ElecardVideoDecoder", &clsid::ElecardVideoDecoder},
      {"FallbackVideoDecoder1", &clsid::FallbackVideoDecoder1},
      {"FallbackVideoDecoder2", &clsid::FallbackVideoDecoder2},
      {"FallbackTee", &clsid::FallbackTee},
      {"StreamSwitcher", &clsid::StreamSwitcher},
      {"ChannelSelector", &clsid::ChannelSelector},
      {"AudioDecoderFilter", &clsid::AudioDecoderFilter},
      {"MatroskaAudioDecoder", &clsid::MatroskaAudioDecoder},
      {"PcmSwapper", &clsid::PcmSwapper},
      {"DivxSplitter", &clsid::DivxSplitter},
      {"DivxVideoDecoder", &clsid::DivxVideoDecoder},
      {"RealMediaSplitter", &clsid::RealMediaSplitter},
      {"RealVideoDecoder", &clsid::RealVideoDecoder},
      {"RealAudioDecoder", &clsid::RealAudioDecoder},
  };
  return classes;
}

// Missing card interfaces are told only when there is a card, and the traits of thread and graph
// only when they depart from the default. Fault indices must be valid for FaultClasses, as the
// lookup does not check them.
std::string WorldPlan::Describe() const {
  std::ostringstream text;
  text << (card ? "card" : "no card");
  if (card) text << (card_picture ? "" : " without picture interface") << (card_audio_mode ? "" : " without audio mode");
  text << ", " << monitors << " monitor(s), duration " << duration << " x100ns, program stream tracks " << mpeg_tracks
       << ", Matroska tracks " << mkv_tracks << ", card splitter streams "
       << (splitter_streams ? std::to_string(*splitter_streams) : "none (no stream selection)");
  if (multithreaded) text << ", host thread in the multithreaded apartment";
  if (!graph_streams) text << ", graph without IAMGraphStreams";
  if (!media_filter) text << ", graph without IMediaFilter";
  if (!sync_source_ok) text << ", SetSyncSource fails";
  for (const Fault& fault : faults)
    text << ", " << FaultClasses()[static_cast<std::size_t>(fault.class_index)].name << " " << FaultKindName(fault.kind);
  return text.str();
}

const char* RecipeName(Recipe recipe) {
  switch (recipe) {
    case Recipe::MpegSoft: return "BuildMpegSoft";
    case Recipe::MpegCardDirect: return "BuildMpegCardDirect";
    case Recipe::MpegCardPreview: return "BuildMpegCardPreview";
    case Recipe::MpegCardPcm: return "BuildMpegCardPcm";
    case Recipe::MpegCardDirectSound: return "BuildMpegCardDirectSound";
    case Recipe::Mp3Soft: return "BuildMp3Soft";
    case Recipe::Mp3Card: return "BuildMp3Card";
    case Recipe::WavSoft: return "BuildWavSoft";
    case Recipe::WavCard: return "BuildWavCard";
    case Recipe::AviSoft: return "BuildAviSoft";
    case Recipe::AviCard: return "BuildAviCard";
    case Recipe::RealSoft: return "BuildRealSoft";
    case Recipe::WmvSoft: return "BuildWmvSoft";
    case Recipe::MkvSoft: return "BuildMkvSoft";
  }
  return "?";
}

// --- the clock ---------------------------------------------------------------------------------------------

REFERENCE_TIME Model::Clock::Current(REFERENCE_TIME now) const {
  // A stopped or paused clock stands at its stored position; a running one adds the time since its
  // anchor. With position 20000000, anchor 50000000 and now 65000000 the result is 35000000, or
  // 3.5 s. A known duration caps it, and a duration of zero is still known, so it pins the clock
  // at 0.
  if (run != Run::Running) return position;
  const REFERENCE_TIME moved = std::max<REFERENCE_TIME>(position + (now - anchor), 0);
  return duration ? std::min(moved, *duration) : moved;
}

void Model::Clock::Enter(Run next, REFERENCE_TIME now) {
  // The position must be taken under the old run state before anchor and run change; afterwards
  // Current would measure from the new anchor and lose the time already played.
  position = Current(now);
  anchor = now;
  run = next;
}

// Leaves run untouched, so a running clock goes on from the target. Moving the anchor to now keeps
// the time played before the seek from being added again. A negative target becomes 0, one past
// the end becomes the end.
void Model::Clock::Seek(REFERENCE_TIME target, REFERENCE_TIME now) {
  target = std::max<REFERENCE_TIME>(target, 0);
  position = duration ? std::min(target, *duration) : target;
  anchor = now;
}

std::int32_t Model::Clock::ReportedMs(REFERENCE_TIME now) const {
  if (!duration) return 0;
  // Division drops the part below a millisecond, so 9999 units read as 0. The cast keeps the low
  // 32 bits: 21474836480000 units are 2147483648 ms, which reads as -2147483648.
  return static_cast<std::int32_t>(Current(now) / kUnitsPerMs);
}

// --- what the model knows of the world ---------------------------------------------------------------------

Model::Model(const WorldPlan& world, std::vector<PathEntry> paths, std::vector<std::uintptr_t> handles,
             long card_objects)
    : world_(world), paths_(std::move(paths)), handles_(std::move(handles)), card_objects_(card_objects) {
  // A thread in the multithreaded apartment can create objects, though InitDriverRm refuses it.
  apartment_ = world_.multithreaded ? 1 : 0;
}

// Volumes up to 2 are silence. From 3 to 10 the ratio is taken from volume - 1, above that from
// the volume itself: 10 gives log10(0.09) and -1045, 11 gives log10(0.11) and -958. Truncation
// goes toward zero, so 50 is -301 and not -302; 100 gives 0.
std::int32_t Model::Attenuation(std::int32_t volume) {
  if (volume <= 2) return -10000;
  const double ratio = volume <= 10 ? (volume - 1) / 100.0 : volume / 100.0;
  return static_cast<std::int32_t>(std::trunc(1000.0 * std::log10(ratio)));
}

// Any kind of fault on the system clock rules it out, even a creation that answers S_FALSE. Step
// uses this only to predict a tone after a successful build, not to predict a failure.
bool Model::ClockInstallable() const {
  for (const Fault& fault : world_.faults)
    if (FaultClasses()[static_cast<std::size_t>(fault.class_index)].clsid == &vod::clsid::SystemClock) return false;
  return world_.media_filter && world_.sync_source_ok;
}

// The mode counts only for the MPEG kinds on a card, and a value other than the three named ones,
// such as 0, 5 or -1, means direct output. A kind not listed lands in the Matroska recipe.
Recipe Model::Dispatch(int kind, bool card, std::int32_t mode) const {
  switch (kind) {
    case VOD_KIND_OTHER: case VOD_KIND_VOB: case VOD_KIND_MPG: case VOD_KIND_DAT:
      if (!card) return Recipe::MpegSoft;
      switch (mode) {
        case VOD_MPEG_CARD_PREVIEW: return Recipe::MpegCardPreview;
        case VOD_MPEG_CARD_PCM: return Recipe::MpegCardPcm;
        case VOD_MPEG_CARD_DIRECTSOUND: return Recipe::MpegCardDirectSound;
        default: return Recipe::MpegCardDirect;
      }
    case VOD_KIND_WMV: return Recipe::WmvSoft;
    case VOD_KIND_AVI: case VOD_KIND_DIVX: return card ? Recipe::AviCard : Recipe::AviSoft;
    case VOD_KIND_WAV: return card ? Recipe::WavCard : Recipe::WavSoft;
    case VOD_KIND_MP3: return card ? Recipe::Mp3Card : Recipe::Mp3Soft;
    case VOD_KIND_RM: return Recipe::RealSoft;
    default: return Recipe::MkvSoft;
  }
}

// Recipes that return `before` do not count tracks, so the previous file's number survives: an MP3
// opened after a film with 3 tracks still reports 3. The caller must pass the count from before
// the build.
std::int32_t Model::TracksAfterBuild(Recipe recipe, std::int32_t before) const {
  switch (recipe) {
    case Recipe::MpegSoft:
    case Recipe::MpegCardPcm:
    case Recipe::MpegCardDirectSound:
      return world_.mpeg_tracks;
    case Recipe::MpegCardDirect:
    case Recipe::MpegCardPreview:
      // Without stream selection the splitter counts as two tracks, and an empty selection counts
      // as one: none, 0 and 3 streams give 2, 1 and 3.
      if (!world_.splitter_streams) return 2;
      return *world_.splitter_streams == 0 ? 1 : static_cast<std::int32_t>(*world_.splitter_streams);
    case Recipe::Mp3Soft:
    case Recipe::Mp3Card:
    case Recipe::WavSoft:
      return before;
    case Recipe::WavCard:
      return before == 0 ? 1 : before;
    case Recipe::AviSoft:
    case Recipe::AviCard:
    case Recipe::RealSoft:
    case Recipe::WmvSoft:
      return 1;
    case Recipe::MkvSoft:
      return world_.mkv_tracks;
  }
  return before;
}

// Whether a built graph's "Track Switcher" takes a track number, while two or more tracks are counted.
bool Model::SwitcherSelects(Recipe recipe) const {
  switch (recipe) {
    case Recipe::MpegSoft:
    case Recipe::MpegCardPcm:
    case Recipe::MpegCardDirectSound:
    case Recipe::MkvSoft:
      return true;  // the stream switcher
    case Recipe::MpegCardDirect:
    case Recipe::MpegCardPreview:
      // Without stream selection two tracks are counted all the same, but choosing one of them
      // then has no effect.
      return world_.splitter_streams.has_value();
    default:
      return false;  // the system splitter offers no selection; the others leave no switcher of tracks
  }
}

// Whether a built graph's "Track Switcher" is the channel selector, which takes a channel code.
bool Model::SwitcherIsChannelSelector(Recipe recipe) const {
  switch (recipe) {
    // The channel selector serves the single-track case only. With no audio track at all, a
    // channel choice is stored but no device call is expected.
    case Recipe::MpegSoft: return world_.mpeg_tracks == 1;
    case Recipe::MkvSoft: return world_.mkv_tracks == 1;
    case Recipe::AviSoft:
    case Recipe::RealSoft:
    case Recipe::WmvSoft: return true;
    default: return false;
  }
}

// The results a recipe may give when the model cannot tell which step fails. 0 is in each set
// because a fault need not stop a build; Step takes it out when there is no apartment. The sets
// are shared statics, so Step edits its own copy.
const std::set<std::int32_t>& Model::Codes(Recipe recipe) {
  static const std::set<std::int32_t> mpeg_soft = {0,    -401, -403, -404, -405, -406, -407, -411, -412, -408, -409,
                                                   -413, -414, -415, -416, -417, -418, -419, -420, -2222, -17};
  static const std::set<std::int32_t> card_direct = {0, -1, -2, -3, -4, -5, -6, -7, -8};
  static const std::set<std::int32_t> card_preview = {0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14};
  static const std::set<std::int32_t> card_pcm = {0,    -1,   -404, -405, -406, -407, -408, -409, -410,
                                                  -415, -416, -18,  -17,  -417, -411, -412, -413, -414};
  static const std::set<std::int32_t> card_dsound = {0,    -1,   -404, -405, -406, -407, -408, -409,
                                                     -410, -415, -416, -411, -412, -413, -414};
  static const std::set<std::int32_t> mp3_soft = {0, -1, -2, -3, -4, -17};
  static const std::set<std::int32_t> mp3_card = {0, -1, -2, -3, -4, -5, -6, -7};
  static const std::set<std::int32_t> wav_soft = {0, -1, -4, -5, -17};
  static const std::set<std::int32_t> wav_card = {0, -1, -4, -5, -6, -7, -18, -8, -9};
  static const std::set<std::int32_t> avi_soft = {0,    -401, -403, -404, -405, -406, -407, -411, -412, -408,
                                                  -409, -413, -414, -503, -504, -505, -506, -507, -17};
  static const std::set<std::int32_t> avi_card = {0,    -401, -403, -404, -405, -406, -407, -408, -409, -411,
                                                  -412, -413, -414, -8,   -503, -504, -18,  -17,  -417};
  static const std::set<std::int32_t> wmv = {0, -501, -502, -503, -504, -505, -506, -507, -17, -511, -512, -413, -414};
  static const std::set<std::int32_t> mkv = {0,    -401, -402, -403, -404, -110, -405, -406, -408, -409, -413,
                                             -414, -415, -416, -417, -418, -419, -420, -2222, -17};
  switch (recipe) {
    case Recipe::MpegSoft: return mpeg_soft;
    case Recipe::MpegCardDirect: return card_direct;
    case Recipe::MpegCardPreview: return card_preview;
    case Recipe::MpegCardPcm: return card_pcm;
    case Recipe::MpegCardDirectSound: return card_dsound;
    case Recipe::Mp3Soft: return mp3_soft;
    case Recipe::Mp3Card: return mp3_card;
    case Recipe::WavSoft: return wav_soft;
    case Recipe::WavCard: return wav_card;
    case Recipe::AviSoft:
    case Recipe::RealSoft: return avi_soft;
    case Recipe::AviCard: return avi_card;
    case Recipe::WmvSoft: return wmv;
    case Recipe::MkvSoft: return mkv;
  }
  return mpeg_soft;
}

// --- the exports as the model states them ------------------------------------------------------------------

void Model::Close() {
  length_ = 0;
  state_ = VOD_STATE_CLOSED;
  graph_ = GraphKind::None;
}

void Model::SelectChannel(std::int32_t channel) {
  const auto device = [&](const std::string& call) {
    if (devices_) devices_->push_back(call);
  };
  // Below two tracks the argument is a channel code, stored whatever its value and even without a
  // graph, so that Play can apply it later. From two on it is a track number, which needs a graph
  // and must lie from 0 to tracks_ - 1.
  if (tracks_ < 2) {
    // Both, left and right reach the devices as modes 1, 2, 0; the card takes no other code, the selector
    // mode 0.
    const std::int32_t mode = channel == VOD_CHANNEL_BOTH ? 1 : channel == VOD_CHANNEL_LEFT ? 2 : 0;
    const bool known_code = channel == VOD_CHANNEL_BOTH || channel == VOD_CHANNEL_LEFT || channel == VOD_CHANNEL_RIGHT;
    // A held card gets the call whatever the graph is, even none, so this test comes before the
    // graph tests. An unknown code such as 7 causes no call to the card, while a channel selector
    // is still set to mode 0.
    if (card_filter_) {
      if (world_.card_audio_mode && known_code) device("SetAudioMode(" + std::to_string(mode) + ")");
    } else if (graph_ == GraphKind::Partial) {
      devices_.reset();
    } else if (graph_ == GraphKind::Built && SwitcherIsChannelSelector(recipe_)) {
      device("SetChannelMode(" + std::to_string(mode) + ")");
    }
    channel_ = channel;
    return;
  }
  if (graph_ == GraphKind::None || channel < 0 || channel >= tracks_) return;
  if (graph_ == GraphKind::Built) {
    // Returning before the assignment keeps the old channel: a track is remembered only when a
    // switcher takes it.
    if (!SwitcherSelects(recipe_)) return;
    device("Enable(" + std::to_string(channel) + ", 1)");
    channel_ = channel;
  } else {
    channel_may_ = {channel_, channel};  // a failed build may or may not have added its switcher
    devices_.reset();
  }
}

void Model::Seek(std::int32_t ms, REFERENCE_TIME now) {
  // The widening comes before the multiplication, because INT_MAX ms times 10000 does not fit in
  // 32 bits.
  if (graph_ != GraphKind::None) clock_.Seek(static_cast<REFERENCE_TIME>(ms) * kUnitsPerMs, now);
}

// Fills `possible` only while it is unknown whether a failed build holds a source; the position is
// then the clock's or 0. Once Step has learnt which, the set stays empty and the returned value
// counts. The caller must pass an empty set.
std::int32_t Model::Position(REFERENCE_TIME now, std::set<std::int32_t>& possible) const {
  if (graph_ == GraphKind::None) return 0;
  if (graph_ == GraphKind::Partial && !partial_has_source_) possible = {clock_.ReportedMs(now), 0};
  if (graph_ == GraphKind::Partial && partial_has_source_ == false) return 0;
  return clock_.ReportedMs(now);
}

// Not const, because asking is what turns Playing into Finished: a clock that has run to the end
// changes state_ only here, and is then stopped. A failed build has length_ 0 and keeps its state,
// as does media whose length in 32 bits is zero or negative.
std::int32_t Model::MediaState(REFERENCE_TIME now) {
  if (graph_ == GraphKind::None || length_ <= 0) return state_;
  const std::int32_t position = clock_.ReportedMs(now);
  // Media shorter than two seconds keeps half its length as the margin, so its start is not its end.
  const std::int32_t margin = std::min(1000, length_ / 2);
  // A length of 10000 has a margin of 1000 and ends at 9000; one of 499 has a margin of 249 and
  // ends at 250. A paused clock does not become Finished, while a stopped one does once it is
  // moved to the end.
  const bool at_end = position >= length_ - margin;
  if (clock_.run == Clock::Run::Running) {
    state_ = at_end ? VOD_STATE_FINISHED : VOD_STATE_PLAYING;
    if (at_end) clock_.Enter(Clock::Run::Stopped, now);
  } else if (clock_.run == Clock::Run::Stopped && at_end) {
    state_ = VOD_STATE_FINISHED;
  }
  return state_;
}

std::vector<std::string> Model::Step(const Call& call, const Observation& seen, REFERENCE_TIME now) {
  std::optional<std::int32_t> result = 0;
  std::set<std::int32_t> results;  // when `result` is empty, the results the engine may give
  std::vector<std::string> beeps;
  std::optional<long> live;
  // The last comparison settled the earlier candidates, so they are dropped. devices_ starts as a
  // known empty list, which makes an unexpected device call a divergence. `result` stays 0 for
  // operations that set nothing else.
  tracks_may_.clear();
  channel_may_.clear();
  devices_.emplace();
  std::optional<std::pair<Recipe, bool>> remember;  // an open whose result is learnt from this call
  const std::string seek_tone = "Beep(2000, 200)";
  // A seek is silent only with a graph that offers IAMGraphStreams. SetPosition without a graph
  // therefore expects the tone, while Stop leaves early in that case and expects none.
  const bool seek_resyncs = graph_ != GraphKind::None && world_.graph_streams;

  switch (call.op) {
    case Op::Init:
      if (world_.multithreaded) {
        result = VOD_INIT_COM_FAILED;
        break;
      }
      // Each successful Init adds an apartment entry, so repeated calls pile them up. graph_,
      // kind_ and mpeg_mode_ are not touched: a graph opened before a second Init is still
      // expected to be held.
      ++apartment_;
      watch_ = false;
      handle_ = 0;
      tracks_ = 0;
      volume_ = 100;
      length_ = 0;
      channel_ = VOD_CHANNEL_BOTH;
      state_ = VOD_STATE_CLOSED;
      card_filter_ = CardCreatable();
      card_mode_ = card_filter_;
      result = card_mode_ ? VOD_INIT_CARD : VOD_INIT_SOFT;
      break;
    case Op::Free:
      Close();
      card_filter_ = false;
      // card_mode_ is read before it is cleared, because only card mode gives an apartment entry
      // back. After one Init and Free with a card, apartment_ is 0 and the next Open must fail;
      // without a card it stays 1 and Open can succeed.
      if (card_mode_ && apartment_ > 0) --apartment_;
      card_mode_ = false;
      live = 0;
      break;
    case Op::Open: {
      const PathEntry& entry = paths_[static_cast<std::size_t>(call.a)];
      result = VOD_NO_SUCH_FILE;
      const bool target_gone = entry.link_to >= 0 && !paths_[static_cast<std::size_t>(entry.link_to)].readable;
      // A refused path ends the call before Close, so a file already open goes on unchanged. For a
      // link the target's entry is asked as well, because Vanish marks only the target.
      if (entry.null || !entry.readable || target_gone) break;
      result = 0;
      Close();
      kind_ = entry.kind;
      // Card mode creates the card anew for each open. If that fails, the driver drops to software
      // mode and stays there, since only Init can set card_mode_ again.
      if (card_mode_) {
        card_filter_ = CardCreatable();
        card_mode_ = card_filter_;
      }
      if (kind_ <= VOD_KIND_DAT) mpeg_mode_ = call.b;
      const Recipe recipe = Dispatch(kind_, card_mode_, call.b);
      const std::pair<Recipe, bool> key{recipe, handle_ != 0 && watch_};
      std::int32_t outcome = 0;
      if (apartment_ == 0) {
        // Nothing can be created outside an apartment: the recipe fails at its first step.
        results = Codes(recipe);
        results.erase(0);
        result.reset();
        outcome = results.count(seen.result) ? seen.result : -1;
      } else if (Healthy()) {
        outcome = 0;
      } else {
        // Within one world the same recipe under the same window condition must give the same
        // result each time, so the first one seen binds later opens. Until then any code of the
        // recipe is accepted.
        const auto known = std::find_if(results_.begin(), results_.end(), [&](const auto& r) { return r.first == key; });
        if (known != results_.end()) {
          result = known->second;
        } else {
          results = Codes(recipe);
          result.reset();
          remember = key;
        }
        // An answer outside the set is treated as a failed build, so the rest of the state can
        // still be compared; the wrong answer itself is reported further down.
        outcome = result ? *result : (results.count(seen.result) ? seen.result : -1);
      }
      if (result) outcome = *result;
      const std::int32_t tracks_after = TracksAfterBuild(recipe, tracks_);
      clock_ = Clock{};
      clock_.duration = world_.duration;
      if (outcome >= 0) {
        graph_ = GraphKind::Built;
        recipe_ = recipe;
        tracks_ = tracks_after;
        length_ = static_cast<std::int32_t>(world_.duration / kUnitsPerMs);
        state_ = VOD_STATE_READY;
        // mpeg_mode_ is not tied to the current kind: after an MPEG open in PCM mode, a later MP3
        // open still expects the tone if no clock can be installed.
        const bool clock_rule = mpeg_mode_ == VOD_MPEG_CARD_PCM || mpeg_mode_ == VOD_MPEG_CARD_DIRECTSOUND ||
                                ((kind_ == VOD_KIND_AVI || kind_ == VOD_KIND_DIVX) && card_mode_);
        if (clock_rule && !ClockInstallable()) beeps.push_back("Beep(2000, 1000)");
      } else {
        graph_ = apartment_ > 0 ? GraphKind::Partial : GraphKind::None;
        partial_has_source_.reset();
        // A failed build may have stopped before or after counting its tracks, so both numbers are
        // accepted. state_ and length_ keep the values Close gave them.
        tracks_may_ = {tracks_, tracks_after};
      }
      break;
    }
    case Op::Close:
      Close();
      live = card_filter_ ? card_objects_ : 0;
      break;
    case Op::Play:
      if (graph_ == GraphKind::None) break;
      clock_.Enter(Clock::Run::Running, now);
      state_ = VOD_STATE_PLAYING;
      // Starting applies the remembered channel again, which is how a choice made before the file
      // was opened reaches the devices.
      SelectChannel(channel_);
      break;
    case Op::Pause:
      if (graph_ == GraphKind::None) break;
      clock_.Enter(Clock::Run::Paused, now);
      state_ = VOD_STATE_PAUSED;
      break;
    case Op::Stop:
      if (graph_ == GraphKind::None) break;
      Seek(0, now);
      if (!seek_resyncs) beeps.push_back(seek_tone);
      clock_.Enter(Clock::Run::Stopped, now);
      state_ = VOD_STATE_STOPPED;
      break;
    case Op::GetState:
      result = MediaState(now);
      break;
    case Op::GetLength:
      result = length_;
      break;
    case Op::GetPosition: {
      std::set<std::int32_t> possible;
      const std::int32_t position = Position(now, possible);
      if (possible.empty()) {
        result = position;
      } else {
        result.reset();
        results = possible;
        // At position 0 both candidates are 0 and nothing is learnt. Otherwise a nonzero answer
        // shows that the failed build holds a source, and later positions are checked strictly.
        if (possible.count(seen.result) && possible.size() > 1) partial_has_source_ = seen.result != 0;
      }
      break;
    }
    case Op::SetPosition:
      Seek(call.a, now);
      if (!seek_resyncs) beeps.push_back(seek_tone);
      break;
    case Op::SetVolume:
      if (call.a >= 0 && call.a <= 100) volume_ = call.a;
      break;
    case Op::GetTracks:
      result = tracks_;
      break;
    case Op::SelectChannel:
      SelectChannel(call.a);
      break;
    case Op::SetPicture:
      result = card_filter_ && world_.card_picture ? 0 : -1;
      break;
    case Op::SetHandle:
      handle_ = handles_[static_cast<std::size_t>(call.a)];
      break;
    case Op::SetWatch:
      // Only the low byte counts: 256 turns the watch off, 257 and -1 turn it on.
      watch_ = (call.a & 0xFF) != 0;
      break;
    case Op::Wait:
      break;
    case Op::CardFails:
      card_fails_ = true;
      break;
    case Op::Vanish:
      paths_[static_cast<std::size_t>(call.a)].readable = false;
      break;
  }

  std::vector<std::string> divergences;
  const auto expect = [&](const char* what, long long expected, long long engine) {
    if (expected != engine)
      divergences.push_back(std::string(what) + ": model " + std::to_string(expected) + ", engine " + std::to_string(engine));
  };
  // With candidates, the engine's value is taken over so that later calls are checked against it;
  // without them the comparison is strict. An answer outside the candidates leaves the model's
  // value as it was.
  const auto expect_one_of = [&](const char* what, std::set<std::int32_t>& may, std::int32_t& value, std::int32_t engine) {
    if (may.empty()) {
      expect(what, value, engine);
    } else if (may.count(engine)) {
      value = engine;
    } else {
      divergences.push_back(std::string(what) + ": model one of " + SetText(may) + ", engine " + std::to_string(engine));
    }
  };

  if (result) {
    expect("result", *result, seen.result);
  } else if (!results.count(seen.result)) {
    divergences.push_back("result: model one of " + SetText(results) + ", engine " + std::to_string(seen.result));
  } else if (remember) {
    results_.emplace_back(*remember, seen.result);
  }
  expect("MediaState", state_, seen.media_state);
  expect("MediaLength", length_, seen.media_length);
  expect("Volume", volume_, seen.volume);
  expect_one_of("AudioChannel", channel_may_, channel_, seen.channel);
  expect_one_of("AudioTrackCount", tracks_may_, tracks_, seen.tracks);
  expect("DriverMode (1 Card)", card_mode_, seen.card_mode);
  expect("CardFilter held", card_filter_, seen.card_filter);
  expect("Graph held", graph_ != GraphKind::None, seen.graph);
  expect("MediaControl held", graph_ != GraphKind::None, seen.media_control);
  expect("MpegOutputMode", mpeg_mode_, seen.mpeg_output_mode);
  expect("CurrentKind", kind_, seen.kind);
  expect("VideoWatch", watch_, seen.watch);
  expect("VideoHandle", static_cast<long long>(handle_), static_cast<long long>(seen.handle));
  if (beeps != seen.beeps) {
    std::string text = "tones: model " + std::to_string(beeps.size()) + ", engine";
    for (const std::string& beep : seen.beeps) text += " " + beep;
    divergences.push_back(text);
  }
  // No list at all means the calls cannot be foretold and are not compared. An empty list is
  // different: it allows no call.
  if (devices_ && *devices_ != seen.devices) {
    std::string text = "device calls: model";
    for (const std::string& call : *devices_) text += " " + call;
    text += "; engine";
    for (const std::string& call : seen.devices) text += " " + call;
    divergences.push_back(text);
  }
  // Checks the value of each volume the graph received, not how many there were, so a call that
  // hands over none passes.
  for (const std::int32_t attenuation : seen.volumes) expect("put_Volume", Attenuation(volume_), attenuation);
  if (live && seen.live_objects) expect("live objects after the call", *live, *seen.live_objects);
  return divergences;
}

}  // namespace engine_test::sequences
