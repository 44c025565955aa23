// What each stand-in file offers the class table of the module.
#pragma once

#include <windows.h>

namespace standins {

HRESULT CreateFileSource(const CLSID& clsid, REFIID iid, void** out);
HRESULT CreateMainConceptDemux(const CLSID& clsid, REFIID iid, void** out);
HRESULT CreateDivxSplitter(const CLSID& clsid, REFIID iid, void** out);
// Made by CreateSplitter with loads_file false, so the file's data comes in on "Input" and
// IFileSourceFilter is not offered.
HRESULT CreateRealMediaSplitter(const CLSID& clsid, REFIID iid, void** out);
HRESULT CreateMatroskaSource(const CLSID& clsid, REFIID iid, void** out);
HRESULT CreateVideoDecoder(const CLSID& clsid, REFIID iid, void** out);
HRESULT CreateAudioDecoder(const CLSID& clsid, REFIID iid, void** out);
HRESULT CreateInfTee(const CLSID& clsid, REFIID iid, void** out);
// The filter starts with "Track 1" and "Out"; connecting the last track adds another, up to 31
// inputs.
HRESULT CreateStreamSwitcher(const CLSID& clsid, REFIID iid, void** out);
HRESULT CreateChannelSelector(const CLSID& clsid, REFIID iid, void** out);

}  // namespace standins
