// A file's demultiplexer playing in a media process (media_process.h), so that one that crashes or runs
// away on a hostile file while it plays ends that file, not the host. The media process runs the file's
// front and demultiplexer (demultiplexer_front.h) in a pipeline of its own, each stream's pad into an
// "ipcpipelinesink"; the host's pipeline takes each stream from an "ipcpipelinesrc" in the splitter's
// bin. The decoders that take the streams in the host hand their decoding to the session before the
// graph first plays (GstFilter::DecodesApart), and the media process decodes those streams too; the
// renderers hand over their outputs the same way (GstFilter::RendersApart) when every stream of the file
// has one to hand over, the media process then playing the sound and showing the pictures in the host's
// windows, and sending the host only the times of what it renders. Seeks, queries and the streams' events
// cross between the two by those elements; the host's states are sent on the session's channel, and the
// media pipeline follows them. When the media process dies, its pipeline's end is the media's (PipelinePlayback asks Ended), and a thread of the session's
// disconnects the host's sources at once, so that whatever waits in them for the media process's answer
// (a seek, a query) is given up instead of waiting for ever. The host keeps a copy of each stream's far
// end for as long as the session lasts, so that a write of its sources before then meets no closed
// socket, whose SIGPIPE would end the host.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/gst/codecs.h"
#include "platform/gst/front_request.h"
#include "platform/gst/media_process.h"
#include "platform/gst/rendering.h"

namespace platform::gst {

// Each stream's two ends: in the host's pipeline, and in the media process's.
inline constexpr const char* kStreamFromMediaProcess = "ipcpipelinesrc";
inline constexpr const char* kStreamToHost = "ipcpipelinesink";

// What the media process makes of a pad's stream beyond handing it to the host: the decoding a decoder
// handed over, and the output a renderer did.
struct StreamPlan {
  std::optional<StreamDecoding> decoding;
  std::optional<Rendering> rendering;
};

struct DemultiplexRequest {
  FrontRequest front;
  bool real_media_index = false;  // the front is served with an index of the file's packets (real_media_index.h)
  std::vector<std::string> pads;  // the demultiplexer's pads to serve, one stream each
};

class DemultiplexerSession {
 public:
  // Nothing when no media process could be started or it could not build the pipeline. The process that
  // probed the file, `kept` (ProbeStreams), plays it when there is one: it has the demultiplexer's plugin
  // loaded and its threads made.
  static std::unique_ptr<DemultiplexerSession> Start(const DemultiplexRequest& request,
                                                     std::optional<MediaSession> kept = std::nullopt);
  ~DemultiplexerSession();

  // The host's end of the stream of `request.pads[place]`, for its "ipcpipelinesrc".
  int StreamEnd(std::size_t place) const { return ends_[place]; }
  // The stream of `pad` is decoded in the media process by `decoding`; false once the media pipeline
  // has been given a state, as it is built by then, or for a pad the session does not serve.
  bool Decode(const std::string& pad, const StreamDecoding& decoding);
  // The stream of `pad` is rendered in the media process, as `rendering` says, if every stream the
  // session serves is by the time the host's pipeline first takes a state (Settle): the sound and the
  // pictures of a file then keep time with each other on one pipeline's clock. `decided` is told then;
  // false, and it never is, once the session has settled or for a pad it does not serve.
  bool Render(const std::string& pad, const Rendering& rendering, std::function<void(bool apart)> decided);
  // Where the stream of `pad` rendered in the media process goes now: the sound's attenuation, the
  // pictures' window and size, shown again.
  void Update(const std::string& pad, const Rendering& rendering);
  // Before the host's pipeline first takes a state: the streams are all rendered in the media process or
  // all in the host, and every renderer that offered is told which.
  void Settle();
  // The gate of the track on `pad`, which went to the media process with its decoding, opens or closes
  // (TrackGate::SetHeard).
  void SetHeard(const std::string& pad, bool heard, std::optional<GstClockTime> now);
  // The media pipeline goes to `state` too (the first time, with the streams' decodings); false when the
  // media process is gone.
  bool Follow(GstState state);
  // Whether the media process has ended.
  bool Ended() const;
  // The host's sources of the streams, to be disconnected when the media process ends; they stay the
  // caller's, who releases them (Release) before they go.
  void Watch(std::vector<GstElement*> sources);
  // The watch ends, and the sources are disconnected unless it did that already: they let go of the
  // session's sockets, and whatever waited in them for an answer is given up.
  void Release();
  int Pid() const { return session_.pid; }

 private:
  void EndWatch();
  void DisconnectSources();  // once, by the watch or by Release
  // Tells the media process, after the mark of what it says, the frame `message`.
  void Tell(char mark, const std::string& message, const char* what);

  DemultiplexerSession(MediaSession session, std::vector<std::string> pads, std::vector<int> ends,
                       std::vector<int> far_ends)
      : session_(session),
        pads_(std::move(pads)),
        plans_(pads_.size()),
        ends_(std::move(ends)),
        far_ends_(std::move(far_ends)) {}
  MediaSession session_;
  std::vector<std::string> pads_;
  std::vector<StreamPlan> plans_;  // each pad's, until the first state is sent
  std::vector<std::function<void(bool apart)>> decided_;  // each renderer that offered, until Settle
  bool settled_ = false;
  bool built_ = false;  // the media pipeline has its decoders and a state
  std::vector<int> ends_;
  std::vector<int> far_ends_;
  std::vector<GstElement*> sources_;
  std::atomic<bool> disconnected_{false};
  int wake_ = -1;  // an eventfd that ends the watch
  std::thread watch_;
};

// The host's sources of the session's streams, made into `bin` in the order of the request's pads, each
// on its stream's socket, and watched by the session (Watch). Empty, with nothing made, when the
// installation has no such source.
std::vector<GstElement*> AddStreamSources(GstElement* bin, DemultiplexerSession& session, std::size_t count);

// Loads what a media process's pipeline is made of beyond a probe's (the streams' sinks, the decoders, the
// sound's output), in the helper before it forks.
void PrepareDemultiplexerSessions();
// The media process's side: builds the pipeline, answers that it is ready, and follows the host's states
// until the host closes the channel.
std::string ServeDemultiplexer(std::string_view request, int channel);

}  // namespace platform::gst
