/*
 * Builds one line of text from a bus error, copying the message before the parsed error is freed.
 */
#include "platform/gst/error_text.h"

namespace platform::gst {

std::string ErrorText(GstMessage* error) {
  GError* failure = nullptr;
  // The parsed error belongs to this function; the null argument skips the debug string.
  gst_message_parse_error(error, &failure, nullptr);
  std::string text = "error from " + std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(error))) + ": " +
                     (failure ? failure->message : "unknown error");
  if (failure) g_error_free(failure);
  return text;
}

}  // namespace platform::gst
