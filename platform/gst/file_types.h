// What a file holds, as the sources see it before they read it: its stream type from its first bytes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/interfaces.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/com_object.h"

namespace platform::gst {

// S_OK with the stream subtype (subtypes:: in media_types.h) of the file at `path`; else why not: the
// file cannot be opened, is empty, or shows the marks of no kind the installation plays.
HRESULT SniffFile(const std::string& path, GUID& subtype);

// IFileSourceFilter of our sources: `load` decides whether the file can be taken; the name is kept.
class FileSourceFacet final : public Facet<IFileSourceFilter> {
 public:
  FileSourceFacet(BaseFilter& filter, std::function<HRESULT(const std::string&)> load)
      : Facet(filter), filter_(filter), load_(std::move(load)) {}

  STDMETHOD(Load)(LPCOLESTR file_name, const AM_MEDIA_TYPE* mt) override;
  STDMETHOD(GetCurFile)(LPOLESTR* file_name, AM_MEDIA_TYPE* mt) override;

 private:
  BaseFilter& filter_;
  std::function<HRESULT(const std::string&)> load_;
  std::optional<std::wstring> file_;
};

}  // namespace platform::gst
