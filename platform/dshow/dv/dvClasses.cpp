// The DV classes, devices and readers of the platform.

#include "platform/dshow/internal/dvDevices.h"

#include "platform/dshow/internal/deviceProviders.h"
#include "platform/dshow/internal/sourceFilters.h"
#include "platform/dshow/video.h"

namespace platform::dshow::dv {

void addDvClasses()
{
    // The configured cameras are a provider too, and where providers stand in a listing depends on
    // their ranks, not on this order.
    addIeee1394Cameras();
    addConfiguredCameras();
    addSourceReader(readDvFile);
    // Filters are listed in the order of these calls, under the friendly names given here.
    addSystemFilter(CLSID_DVSplitter, u"DV Splitter", createDvSplitter);
    addSystemFilter(CLSID_DVVideoCodec, u"DV Video Decoder", createDvDecoder);
    addSystemFilter(CLSID_VideoRenderer, u"Video Renderer", createVideoRenderer);
    addSystemFilter(CLSID_VideoMixingRenderer9, u"Video Mixing Renderer 9", createVideoMixingRenderer9);
}

} // namespace platform::dshow::dv
