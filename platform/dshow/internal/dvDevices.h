#pragma once

// The DV cameras and filters the platform offers: the IEEE 1394 cameras attached, the cameras
// the environment names, DV files as sources, and the DV splitter, decoder and renderers.

#include "platform/dshow/filters.h"

#include <string>

namespace platform::dshow::dv {

// Adds the DV classes, providers and the DV file reader; called from addSystemClasses.
void addDvClasses();

// The camera a device entry of VPLATFORM_DV_DEVICES names ("synthetic:pal", "synthetic:ntsc",
// "synthetic:silent", "file:<path>"); null when it names none or its file cannot be played.
// One reference for the caller.
IBaseFilter* createConfiguredCamera(const std::string& entry);

// The source reader of raw DV stream files (sourceFilters.h).
HRESULT readDvFile(LPCWSTR file, IBaseFilter** filter);

// The device providers of the cameras.
void addConfiguredCameras();
void addIeee1394Cameras();

// The creators of the system filters.
HRESULT createDvSplitter(IUnknown* outer, REFIID iid, void** object);
HRESULT createDvDecoder(IUnknown* outer, REFIID iid, void** object);
HRESULT createVideoRenderer(IUnknown* outer, REFIID iid, void** object);
HRESULT createVideoMixingRenderer9(IUnknown* outer, REFIID iid, void** object);

} // namespace platform::dshow::dv
