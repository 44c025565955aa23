// The classes of the GStreamer installation, one creation function per filter, each filter in its own
// file. `clsid` is what the filter reports as its class.
#pragma once

#include "platform/com/interfaces.h"

namespace platform::gst {

// Both file sources are one class given different lists of stream types. This one takes MPEG-2
// program, MPEG-1 system, MPEG audio, AVI and RealMedia streams; a Matroska or ASF file is
// recognised by its first bytes, yet its Load returns VFW_E_UNKNOWN_FILE_TYPE.
HRESULT CreatePrimaryFileSource(const CLSID& clsid, REFIID riid, void** object);
// Takes MPEG-2 program, MPEG-1 system and wave streams, so an AVI file that the primary source
// loads is refused here. Either source gets its output pin only from a successful Load, and a
// further Load then returns E_UNEXPECTED.
HRESULT CreateSecondaryFileSource(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateProgramStreamDemux(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateMpeg1Splitter(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateWaveParser(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateDivxSplitter(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateRealMediaSplitter(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateAsfReader(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateMatroskaSource(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateMpegVideoDecoder(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateDivxVideoDecoder(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateRealVideoDecoder(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateIntermediateVideoDecoder(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateAudioDecoder(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateMatroskaAudioDecoder(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateRealAudioDecoder(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateDmoWrapper(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateIntermediateAudioDecoder(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateInfiniteTee(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateStreamSwitcher(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateChannelSelector(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreatePcmSwapper(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateCardSplitter(const CLSID& clsid, REFIID riid, void** object);
// Both input pins exist from creation, but an input's chain is made at the first Pause that finds
// it connected, and only once. Picture settings made earlier are kept and applied when the video
// chain is built.
HRESULT CreateEmulatedCard(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateAudioRenderer(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateVideoMixingRenderer9(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateVideoMixingRenderer7(const CLSID& clsid, REFIID riid, void** object);
HRESULT CreateVideoRenderer(const CLSID& clsid, REFIID riid, void** object);

}  // namespace platform::gst
