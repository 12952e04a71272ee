// The synthetic PAL camera through the DV splitter into a sink, for a while (60 s unless told
// otherwise): the frames delivered against the frames due, the spread of the intervals between
// arrivals, and how late each frame arrives after its stream time. Not a test: it asserts
// nothing.
//
//   platform_dshow_bench [seconds]

#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/dshow/tests/dvSupport.h"
#include "platform/dshow/video.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using vtest::ComPtr;

// Picks the nearest rank without interpolating, from a copy that it may sort. With five values, p
// = 0.95 gives 3.8 + 0.5 = 4.3, hence index 4, the largest. With four values, p = 0.5 gives index
// 2, the upper of the middle two. An empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double last = static_cast<double>(values.size() - 1);
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * last + 0.5));
    return values[at];
}

// The lookup's result is not passed on, so a caller learns of a missing pin only from the pointer.
ComPtr<IPin> pinOf(IBaseFilter* filter, const char16_t* name)
{
    ComPtr<IPin> p;
    filter->FindPin(name, p.out());
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0 and, like a negative number, becomes one second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    vtest::DvDevicesGuard devices("synthetic:pal");
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> splitter;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.outVoid())) ||
        FAILED(CoCreateInstance(CLSID_DVSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                splitter.outVoid()))) {
        std::fprintf(stderr, "no filter graph or DV splitter\n");
        return 1;
    }
    ComPtr<IBaseFilter> camera = vtest::bindDevice(CLSID_VideoInputDeviceCategory, u"@device:synthetic:pal");
    // Only the times are used below. Keeping the pictures of a 60 s run would take 1500 × 144,000
    // bytes, about 216 MB.
    ComPtr<vtest::FrameSink> sink(vtest::FrameSink::create(MEDIATYPE_Video, vtest::FrameSink::Bytes::Drop));
    // The filters go in before Render, which can then choose them. The sink takes plain video and
    // the camera delivers interleaved DV, so the way leads through the splitter.
    if (!camera || graph->AddFilter(camera.get(), u"dvSource") != S_OK ||
        graph->AddFilter(splitter.get(), u"dvSplitter") != S_OK || graph->AddFilter(sink.get(), u"sink") != S_OK ||
        graph->Render(pinOf(camera.get(), u"Output").get()) != S_OK) {
        std::fprintf(stderr, "the graph cannot be built\n");
        return 1;
    }
    auto control = ComPtr<IMediaFilter>::query(graph.get());
    // Taken before Run, so the start-up adds the same offset to each lateness value and leaves
    // their spread untouched.
    const auto started = std::chrono::steady_clock::now();
    control->Run(0);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    control->Stop();

    const std::vector<vtest::ReceivedFrame> frames = sink->frames();
    std::vector<double> intervals;
    std::vector<double> late;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double arrival = std::chrono::duration<double, std::milli>(frames[i].arrival - started).count();
        // Stream times count 100 ns units, 10,000 to the millisecond. Frame 25 starts at
        // 10,000,000, which is 1000 ms; arriving at 1012.5 ms, it is 12.5 ms late.
        late.push_back(arrival - static_cast<double>(frames[i].start) / 10000.0);
        // The first frame has no predecessor, so n frames give n - 1 intervals.
        if (i > 0)
            intervals.push_back(std::chrono::duration<double, std::milli>(frames[i].arrival - frames[i - 1].arrival)
                                    .count());
    }
    // PAL has 25 frames a second, so the default 60 s make 1500 due.
    std::printf("frames delivered: %zu of %d due in %d s\n", frames.size(), seconds * 25, seconds);
    std::printf("interval between arrivals (ms): median %.3f, 5%% %.3f, 95%% %.3f, min %.3f, max %.3f\n",
                percentile(intervals, 0.5), percentile(intervals, 0.05), percentile(intervals, 0.95),
                percentile(intervals, 0.0), percentile(intervals, 1.0));
    std::printf("arrival after stream time (ms, includes the run's start-up): median %.3f, 95%% %.3f, max %.3f\n",
                percentile(late, 0.5), percentile(late, 0.95), percentile(late, 1.0));
    return 0;
}
