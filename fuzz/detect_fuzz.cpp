// libFuzzer target for media kind detection: the file's name and its bytes together (fuzz_input.h). The
// file is served through the OS services, so any name reaches the detector, with the bytes behind it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "detect/detect.h"
#include "fuzz_input.h"
#include "os/os.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "detect_fuzz: %s\n", what);
  std::abort();
}

// One file of the given name and content; every other path is missing. Counts what the detector reads
// and which readers it leaves open.
class OneFile : public vod::os::Services {
 public:
  OneFile(const std::string& name, const std::vector<std::uint8_t>& content) : name_(name), content_(content) {}

  std::size_t Requested() const { return requested_; }
  int OpenReaders() const { return open_readers_; }

  bool FileExists(const std::string& path) override { return path == name_; }
  std::unique_ptr<vod::os::FileReader> OpenForReading(const std::string& path) override {
    if (path != name_) return nullptr;
    return std::make_unique<Reader>(*this);
  }

  // Detection needs none of these.
  std::unique_ptr<vod::os::RegistryKey> OpenCurrentUserKey(const std::string&) override { Fail("registry"); }
  std::vector<RECT> Monitors() override { Fail("monitors"); }
  std::optional<RECT> ClientRect(HWND) override { Fail("window rectangle"); }
  std::unique_ptr<vod::os::Form> CreateForm(const vod::os::FormDescription&) override { Fail("form"); }
  void Beep(std::uint32_t, std::uint32_t) override { Fail("tone"); }

 private:
  class Reader : public vod::os::FileReader {
   public:
    explicit Reader(OneFile& file) : file_(file) { ++file_.open_readers_; }
    ~Reader() override { --file_.open_readers_; }
    std::uint64_t Size() override { return file_.content_.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
      file_.requested_ += count;
      const std::vector<std::uint8_t>& bytes = file_.content_;
      if (offset >= bytes.size()) return 0;
      const std::size_t available = std::min<std::size_t>(count, bytes.size() - static_cast<std::size_t>(offset));
      std::memcpy(buffer, bytes.data() + offset, available);
      return available;
    }

   private:
    OneFile& file_;
  };

  const std::string& name_;
  const std::vector<std::uint8_t>& content_;
  std::size_t requested_ = 0;
  int open_readers_ = 0;
};

// The signature bytes, then the frame reader's tag header and its two windows.
constexpr std::size_t kMostRequested = 32 + 10 + 2 * 3458;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::NamedFile input = fuzz::SplitNamedFile(data, size, "input");
  OneFile file(input.name, input.content);
  vod::os::Install(&file);
  const vod::MediaKind kind = vod::DetectMediaType(input.name);
  const vod::MediaKind again = vod::DetectMediaType(input.name);
  vod::os::Install(nullptr);

  if (kind != again) Fail("two verdicts on one file");
  if (static_cast<int>(kind) > static_cast<int>(vod::MediaKind::Mkv)) Fail("a kind out of range");
  if (input.content.size() < 32 && kind != vod::MediaKind::Other) Fail("a kind for a file shorter than its signature");
  // In a file long enough to hold a signature, the name decides whenever the signature does not, so a
  // name that names a kind never leaves Other.
  if (input.content.size() >= 32 && kind == vod::MediaKind::Other &&
      vod::MediaKindFromExtension(input.name) != vod::MediaKind::Other)
    Fail("Other for a file whose name names a kind");
  if (file.OpenReaders() != 0) Fail("a reader left open");
  if (file.Requested() > 2 * kMostRequested) Fail("read more than the signature and the frame windows");
  return 0;
}
