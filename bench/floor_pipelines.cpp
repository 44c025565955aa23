#include "floor_pipelines.h"

#include <filesystem>
#include <string_view>

namespace bench {

namespace {

// Derived from the engine itself: each file played headless with a host window, as the bench drives it
// (`vodplay --headless --window 640x480 --watch --audio-out a.wav FILE` under
// GST_DEBUG=GST_ELEMENT_FACTORY:4,GST_PADS:4), reading the elements the host's pipeline created and the
// demultiplexer pads it linked; `vodplay --dot` shows the graph's filters they belong to. Kept: the
// source, the demultiplexer, the parsers and decoders of the heard track and of the picture, one
// converter to the 16-bit samples the engine's capture takes, and the sinks (the capture's appsink, the
// headless picture's fakesink), both synchronised. Left out, as the engine's own work: the probe in a
// media process, its byte limit and stream announcer in front of the demultiplexer, the second
// mpegaudioparse behind an MPEG audio file's splitter, the other tracks' decoders behind their gates and
// the track switcher, the tee and queue of the picture's fan-out, the volume and the converters and
// resamplers between filters. A queue stays on each branch of a demultiplexer with sound and picture:
// without it one synchronised sink's preroll would hold the other stream's data back.
struct Floor {
  std::string_view file;
  // `{file}`: the file's path; `{sound}`: the sound's end; `{picture}`: the picture's.
  std::string_view pipeline;
};

constexpr Floor kFloors[] = {
    // Program streams: MPEG-1 and MPEG-2 video with MPEG audio (AC-3 in ac3.vob); the first track heard.
    {"one_track.mpg",
     "filesrc location={file} ! mpegpsdemux name=d d.audio_c0 ! queue ! mpegaudioparse ! mpg123audiodec ! {sound} "
     "d.video_e0 ! queue ! mpegvideoparse ! avdec_mpeg2video ! {picture}"},
    {"two_tracks.vob",
     "filesrc location={file} ! mpegpsdemux name=d d.audio_c0 ! queue ! mpegaudioparse ! mpg123audiodec ! {sound} "
     "d.video_e0 ! queue ! mpegvideoparse ! avdec_mpeg2video ! {picture}"},
    {"three_tracks.vob",
     "filesrc location={file} ! mpegpsdemux name=d d.audio_c0 ! queue ! mpegaudioparse ! mpg123audiodec ! {sound} "
     "d.video_e0 ! queue ! mpegvideoparse ! avdec_mpeg2video ! {picture}"},
    {"ac3.vob",
     "filesrc location={file} ! mpegpsdemux name=d d.audio_80 ! queue ! ac3parse ! avdec_ac3 ! {sound} "
     "d.video_e0 ! queue ! mpegvideoparse ! avdec_mpeg2video ! {picture}"},
    {"videocd.dat",
     "filesrc location={file} ! mpegpsdemux name=d d.audio_c0 ! queue ! mpegaudioparse ! mpg123audiodec ! {sound} "
     "d.video_e0 ! queue ! mpegvideoparse ! avdec_mpeg2video ! {picture}"},
    // Sound only.
    {"tagged.mp3", "filesrc location={file} ! mpegaudioparse ! avdec_mp3 ! {sound}"},
    {"untagged.mp3", "filesrc location={file} ! mpegaudioparse ! avdec_mp3 ! {sound}"},
    {"tone.mp2", "filesrc location={file} ! mpegaudioparse ! mpg123audiodec ! {sound}"},
    {"tone.wav", "filesrc location={file} ! wavparse ! {sound}"},
    {"mulaw.wav", "filesrc location={file} ! wavparse ! mulawdec ! {sound}"},
    // AVI: MPEG-4 part 2 or H.264 with MP3.
    {"clip.avi",
     "filesrc location={file} ! avidemux name=d d.audio_0 ! queue ! mpegaudioparse ! avdec_mp3 ! {sound} "
     "d.video_0 ! queue ! avdec_mpeg4 ! {picture}"},
    {"clip.divx",
     "filesrc location={file} ! avidemux name=d d.audio_0 ! queue ! mpegaudioparse ! avdec_mp3 ! {sound} "
     "d.video_0 ! queue ! avdec_mpeg4 ! {picture}"},
    {"h264.avi",
     "filesrc location={file} ! avidemux name=d d.audio_0 ! queue ! mpegaudioparse ! avdec_mp3 ! {sound} "
     "d.video_0 ! queue ! h264parse ! avdec_h264 ! {picture}"},
    // RealMedia: RealVideo 2 with AC-3.
    {"clip.rm",
     "filesrc location={file} ! rmdemux name=d d.audio_0 ! queue ! ac3parse ! avdec_ac3 ! {sound} "
     "d.video_0 ! queue ! avdec_rv20 ! {picture}"},
    // Windows Media: WMV 8 with WMA 2.
    {"clip.wmv",
     "filesrc location={file} ! asfdemux name=d d.audio_0 ! queue ! avdec_wmav2 ! {sound} "
     "d.video_0 ! queue ! avdec_wmv2 ! {picture}"},
    // Matroska: MPEG-4 part 2 with AC-3, H.264 with AAC, VP9 with Opus.
    {"one_track.mkv",
     "filesrc location={file} ! matroskademux name=d d.audio_0 ! queue ! ac3parse ! avdec_ac3 ! {sound} "
     "d.video_0 ! queue ! avdec_mpeg4 ! {picture}"},
    {"h264_aac.mkv",
     "filesrc location={file} ! matroskademux name=d d.audio_0 ! queue ! aacparse ! avdec_aac ! {sound} "
     "d.video_0 ! queue ! h264parse ! avdec_h264 ! {picture}"},
    {"vp9_opus.mkv",
     "filesrc location={file} ! matroskademux name=d d.audio_0 ! queue ! opusdec ! {sound} "
     "d.video_0 ! queue ! vp9dec ! {picture}"},
};

void Replace(std::string& text, std::string_view what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

std::string FloorPipeline(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  for (const Floor& floor : kFloors) {
    if (floor.file != name) continue;
    std::string pipeline(floor.pipeline);
    Replace(pipeline, "{sound}",
            std::string("audioconvert ! audio/x-raw,format=S16LE,layout=interleaved ! appsink name=") +
                kFloorSoundSink + " sync=true");
    Replace(pipeline, "{picture}", "fakesink sync=true");
    Replace(pipeline, "{file}", "\"" + path + "\"");
    return pipeline;
  }
  return {};
}

}  // namespace bench
