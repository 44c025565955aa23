// Play, pause, stop, seek, volume and the status the host polls.
#include <cstdint>

#include "engine/engine_state.h"
#include "engine/open_close.h"
#include "os/os.h"
#include "vodengine.h"

namespace vod {

namespace {

// The media counts as finished once the position is within this margin of its length.
constexpr std::int32_t kEndMarginMs = 1000;

// At most half the length: media shorter than two margins still plays its first half, and its start is
// never taken for its end.
std::int32_t EndMarginMs(std::int32_t length_ms) { return length_ms / 2 < kEndMarginMs ? length_ms / 2 : kEndMarginMs; }
constexpr LONGLONG kUnitsPerMs = 10000;

// Attenuation in hundredths of a decibel, indexed by 100 minus the volume: 1000 * log10(v / 100) for
// 11 to 100, 1000 * log10((v - 1) / 100) for 3 to 10, silence for 0 to 2.
constexpr std::int16_t kVolumeTable[101] = {
    0,     -4,    -8,    -13,   -17,   -22,   -26,   -31,   -36,   -40,    // 100 .. 91
    -45,   -50,   -55,   -60,   -65,   -70,   -75,   -80,   -86,   -91,    // 90 .. 81
    -96,   -102,  -107,  -113,  -119,  -124,  -130,  -136,  -142,  -148,   // 80 .. 71
    -154,  -161,  -167,  -173,  -180,  -187,  -193,  -200,  -207,  -214,   // 70 .. 61
    -221,  -229,  -236,  -244,  -251,  -259,  -267,  -275,  -283,  -292,   // 60 .. 51
    -301,  -309,  -318,  -327,  -337,  -346,  -356,  -366,  -376,  -387,   // 50 .. 41
    -397,  -408,  -420,  -431,  -443,  -455,  -468,  -481,  -494,  -508,   // 40 .. 31
    -522,  -537,  -552,  -568,  -585,  -602,  -619,  -638,  -657,  -677,   // 30 .. 21
    -698,  -721,  -744,  -769,  -795,  -823,  -853,  -886,  -920,  -958,   // 20 .. 11
    -1045, -1096, -1154, -1221, -1301, -1397, -1522, -1698, -10000, -10000, // 10 .. 1
    -10000,                                                                  // 0
};

}  // namespace

}  // namespace vod

using vod::EngineState;

extern "C" int32_t VODAPI PlayFileRm(void) {
  if (!EngineState.MediaControl) return 0;
  EngineState.MediaControl->Run();
  EngineState.MediaState = vod::MediaState::Playing;
  SelectAudioChannelRm(EngineState.AudioChannel);
  return 0;
}

extern "C" int32_t VODAPI PauseFileRm(void) {
  if (!EngineState.MediaControl) return 0;
  EngineState.MediaControl->Pause();
  EngineState.MediaState = vod::MediaState::Paused;
  return 0;
}

extern "C" int32_t VODAPI StopFileRm(void) {
  if (!EngineState.MediaControl) return 0;
  SetPositionRm(0);
  EngineState.MediaControl->Stop();
  EngineState.MediaState = vod::MediaState::Stopped;
  return 0;
}

extern "C" int32_t VODAPI GetMediaStateRm(void) {
  if (!EngineState.MediaControl) return static_cast<int32_t>(EngineState.MediaState);
  // A media whose length the open could not tell would play on for ever in the host's eyes: the graph is
  // asked again, and it knows the length once the media has ended.
  if (EngineState.MediaLengthToLearn) {
    EngineState.MediaLength = vod::ReadMediaLength();
    EngineState.MediaLengthToLearn = EngineState.MediaLength <= 0;
  }
  if (EngineState.MediaLength <= 0) return static_cast<int32_t>(EngineState.MediaState);

  const int32_t position = GetPositionRm();
  const bool at_end = position >= EngineState.MediaLength - vod::EndMarginMs(EngineState.MediaLength);

  OAFilterState state = -1;
  EngineState.MediaControl->GetState(0, &state);
  if (state == State_Running) {
    if (at_end) {
      EngineState.MediaState = vod::MediaState::Finished;
      EngineState.MediaControl->Stop();
    } else {
      EngineState.MediaState = vod::MediaState::Playing;
    }
  } else if (state == State_Stopped && at_end) {
    EngineState.MediaState = vod::MediaState::Finished;
  }
  return static_cast<int32_t>(EngineState.MediaState);
}

extern "C" int32_t VODAPI GetMediaLengthRm(void) { return EngineState.MediaLength; }

extern "C" int32_t VODAPI GetPositionRm(void) {
  if (!EngineState.MediaSeeking) return 0;
  LONGLONG current = 0;
  LONGLONG stop = 0;
  if (EngineState.MediaSeeking->GetPositions(&current, &stop) != S_OK) return 0;
  return static_cast<int32_t>(current / vod::kUnitsPerMs);
}

extern "C" int32_t VODAPI SetPositionRm(int32_t position_ms) {
  if (EngineState.MediaSeeking) {
    LONGLONG current = static_cast<LONGLONG>(position_ms) * vod::kUnitsPerMs;
    LONGLONG stop = current;
    EngineState.MediaSeeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
  }
  vod::ComPtr<IAMGraphStreams> streams;
  if (EngineState.Graph && EngineState.Graph.As(IID_IAMGraphStreams, streams) == S_OK && streams)
    streams->SyncUsingStreamOffset(-1);
  else
    vod::os::Current().Beep(2000, 200);
  return 0;
}

extern "C" int32_t VODAPI SetVolumeRm(int32_t volume) {
  if (volume < 0 || volume > 100) return 0;
  EngineState.Volume = volume;
  vod::ComPtr<IBasicAudio> audio;
  if (EngineState.Graph && EngineState.Graph.As(IID_IBasicAudio, audio) == S_OK && audio)
    audio->put_Volume(vod::kVolumeTable[100 - volume]);
  return 0;
}

extern "C" int32_t VODAPI GetAudioTrackRm(void) { return EngineState.AudioTrackCount; }
