// The replay interface's conformance suite for the plug-ins of this folder and the hosts' fake.

#include "replay/plugin/replayInterface.h"
#include "replay/plugin/tests/replayConformance.h"
#include "tests/support/rtsp/h264TestStream.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> allNames()
{
    return {std::begin(replay::interfaceNames), std::end(replay::interfaceNames)};
}

// Halsted has no replay range and no length query.
std::vector<std::u16string> firstGenerationNames()
{
    std::vector<std::u16string> names = allNames();
    for (const char16_t* missing : {replay::setposName, replay::getlengthName})
        names.erase(std::find(names.begin(), names.end(), missing));
    return names;
}

// A camera on loopback and "rtsp.ini" naming it: Halsted keeps an instance only with a stream.
struct Camera {
    vtest::TempDir folder{"conformance-camera"};
    vtest::RtspTestServer server;
};

std::shared_ptr<void> camera()
{
    auto c = std::make_shared<Camera>();
    vtest::H264StreamOptions options;
    // A minute: longer than any test watches it.
    options.frames = 1500;
    options.gop = 1;
    const auto stream = vtest::makeH264Stream(options);
    if (!stream)
        return nullptr;
    std::string bytes;
    for (const auto& chunk : stream->chunks())
        bytes.append(chunk.begin(), chunk.end());
    const std::string file = c->folder.file("camera.h264");
    if (!vtest::writeFile(file, bytes) || !c->server.start(file))
        return nullptr;
    vtest::writeFile("rtsp.ini", "[rtsp]\nstream1 = " + c->server.url("file") + "\nfps = 25\n");
    return c;
}

} // namespace

using vtest::ReplayConformance;

INSTANTIATE_TEST_SUITE_P(Plugins, ReplayConformance,
                         testing::Values(vtest::ReplayPlugin{"Hexley", "Hexley.so", allNames(), nullptr, {}},
                                         vtest::ReplayPlugin{"Halsted", "Halsted.so", firstGenerationNames(), camera,
                                                             {}},
                                         vtest::ReplayPlugin{"RecordingFake", "vtestreplay.so", allNames(), nullptr,
                                                             {"vtestreplay.calls"}}),
                         vtest::replayPluginName);
