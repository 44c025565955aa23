// The leak audit: every platform object derives from LiveObject, so a test can count what is still alive.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class LiveObject {
 public:
  explicit LiveObject(std::string kind);
  LiveObject(const LiveObject&) = delete;
  LiveObject& operator=(const LiveObject&) = delete;
  virtual ~LiveObject();
  const std::string& LiveKind() const { return kind_; }

 private:
  std::string kind_;
};

std::size_t LiveObjectCount();
// Kinds of the objects alive now, in creation order.
std::vector<std::string> LiveObjectKinds();

}  // namespace platform
