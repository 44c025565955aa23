// The input the detection and open targets share: a file name, a NUL byte, then the file's bytes. One
// corpus serves both, and the fuzzer mutates the name and the content together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct NamedFile {
  std::string name;
  std::vector<std::uint8_t> content;
};

// Without a NUL byte the whole input is content and the name is `fallback_name`.
inline NamedFile SplitNamedFile(const std::uint8_t* data, std::size_t size, const char* fallback_name) {
  NamedFile file;
  std::size_t at = 0;
  while (at < size && data[at] != 0) ++at;
  if (at == size) {
    file.name = fallback_name;
    file.content.assign(data, data + size);
  } else {
    file.name.assign(reinterpret_cast<const char*>(data), at);
    file.content.assign(data + at + 1, data + size);
  }
  return file;
}

}  // namespace fuzz
