/*
 * Scales one RGB video frame into a rectangle on a black canvas, has GStreamer encode the canvas
 * as PNG, and puts the result on disk. WritePicture does the drawing and encoding in memory and
 * hands the finished bytes to WriteWhole, so the disk is not touched unless the encoding
 * succeeded.
 */
#include "platform/gst/picture_writer.h"

#include <gst/video/video.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/diagnostics.h"
#include "platform/os/files.h"

namespace platform::gst {

namespace {

// The encoding blocks the calling thread, for this long at most.
constexpr GstClockTime kEncodeLimit = 5 * GST_SECOND;

// Rows are rounded up to four bytes: a width of 5 needs 15 and takes 16.
int Stride(int width) { return (width * 3 + 3) & ~3; }  // packed RGB rows, as GStreamer lays them out

// Written beside the path and renamed into place, so that a reader meets the whole picture or none;
// what fails leaves nothing behind and says why.
bool WriteWhole(const std::string& path, const void* bytes, std::size_t count) {
  namespace files = vod::os::linux_files;
  // In the same directory, since a rename cannot cross file systems.
  const std::string partial = path + ".partial";
  std::string why;
  const int fd = files::CreateForWriting(partial, &why);
  if (fd < 0) {
    vod::diag::Line("picture capture: cannot write " + partial + ": " + why);
    return false;
  }
  std::size_t written = 0;
  bool whole = files::WriteAt(fd, 0, bytes, count, &written, &why);
  // Closing can report a write error that came late, so it is checked before the rename. The
  // descriptor is closed in either case, and an earlier reason is kept.
  if (::close(fd) != 0 && whole) {
    whole = false;
    why = std::strerror(errno);
  }
  if (whole && std::rename(partial.c_str(), path.c_str()) != 0) {
    whole = false;
    why = std::strerror(errno);
  }
  if (whole) return true;
  ::unlink(partial.c_str());
  vod::diag::Line("picture capture: " + path + " not written: " + why);
  return false;
}

}  // namespace

bool WritePicture(const std::string& path, GstSample* frame, const WindowPicture& where) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(frame))) return false;
  GstVideoFrame video;
  if (!gst_video_frame_map(&video, &info, gst_sample_get_buffer(frame), GST_MAP_READ)) return false;
  const int frame_width = GST_VIDEO_INFO_WIDTH(&info), frame_height = GST_VIDEO_INFO_HEIGHT(&info);
  const int width = where.canvas_width > 0 ? where.canvas_width : frame_width;
  const int height = where.canvas_height > 0 ? where.canvas_height : frame_height;
  // Without a canvas width the rectangle in `where` is ignored and the frame fills the picture.
  const RECT rect = where.canvas_width > 0 ? where.video : RECT{0, 0, frame_width, frame_height};

  // Zeros are black, and what the rectangle leaves uncovered stays so.
  std::vector<guint8> canvas(static_cast<std::size_t>(Stride(width)) * height, 0);
  const auto* source = static_cast<const guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
  const int source_stride = GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
  const int rect_width = rect.right - rect.left, rect_height = rect.bottom - rect.top;
  // Nearest neighbour is enough for a picture that tells what was shown where.
  for (int y = std::max(0, static_cast<int>(rect.top));
       rect_width > 0 && y < std::min(height, static_cast<int>(rect.bottom)); ++y) {
    // Measured from the rectangle's own edge, not from the clipped start, so a window partly off
    // the canvas shows the right part of the frame. A frame 720 wide in a rectangle 360 wide takes
    // column 2 for the second pixel. An empty rectangle never gets here to divide by zero.
    const int sy = (y - rect.top) * frame_height / rect_height;
    for (int x = std::max(0, static_cast<int>(rect.left)); x < std::min(width, static_cast<int>(rect.right)); ++x) {
      const int sx = (x - rect.left) * frame_width / rect_width;
      std::copy_n(source + sy * source_stride + sx * 3, 3,
                  &canvas[static_cast<std::size_t>(y) * Stride(width) + x * 3]);
    }
  }
  // The canvas has its own copy of the pixels by now, so the frame is released before the slow
  // encoding.
  gst_video_frame_unmap(&video);

  // The buffer copies the canvas and owns its bytes.
  GstBuffer* buffer = gst_buffer_new_memdup(canvas.data(), canvas.size());
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "width", G_TYPE_INT, width,
                                      "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
  GstSample* picture = gst_sample_new(buffer, caps, nullptr, nullptr);
  GstCaps* png = gst_caps_new_empty_simple("image/png");
  GError* failure = nullptr;
  GstSample* encoded = gst_video_convert_sample(picture, png, kEncodeLimit, &failure);
  gst_caps_unref(png);
  gst_sample_unref(picture);
  gst_caps_unref(caps);
  gst_buffer_unref(buffer);
  if (failure) g_error_free(failure);
  // A failure or a timeout gives no sample, and an existing file at the path stays as it was.
  if (!encoded) return false;

  bool written = false;
  GstMapInfo map;
  GstBuffer* bytes = gst_sample_get_buffer(encoded);
  if (bytes && gst_buffer_map(bytes, &map, GST_MAP_READ)) {
    // The mapped bytes are valid only until the unmap, so the file is written in between.
    written = WriteWhole(path, map.data, map.size);
    gst_buffer_unmap(bytes, &map);
  }
  gst_sample_unref(encoded);
  return written;
}

}  // namespace platform::gst
