// A small RTSP server for the tests, on loopback at a port the system chooses. It serves
//   /live  a live test pattern in H.264, a key picture every second,
//   /intra the same with key pictures only, so a recording may begin anywhere,
//   /av    /live with an A-law audio stream beside it,
//   /file  the H.264 stream of the file given with --file, once, at 25 pictures a second: at the
//          pace its own timing gives, or with --paced (for a stream that carries no timing,
//          which would otherwise go out in one burst) 25 access units a second whatever it says.
// It prints "PORT <number>" when it listens, and ends when its standard input closes or it
// gets SIGTERM.
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <glib-unix.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// One encoder thread makes one slice per picture. With the zerolatency tuning x264 otherwise
// cuts each picture into a slice per thread, and the payloader puts the parameter sets before
// every key slice: between two slices of one picture they end it, so a decoder saw each key
// picture as two, the first nearly all black.
std::string video(int keyInterval)
{
    return "videotestsrc is-live=true pattern=ball "
           "! video/x-raw,width=160,height=120,framerate=25/1 "
           "! x264enc tune=zerolatency speed-preset=ultrafast threads=1 key-int-max=" +
           std::to_string(keyInterval) + " ! rtph264pay name=pay0 pt=96 config-interval=-1";
}

GstRTSPMediaFactory* mount(GstRTSPMountPoints* mounts, const char* path, const std::string& launch)
{
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, ("( " + launch + " )").c_str());
    gst_rtsp_mount_points_add_factory(mounts, path, factory);
    return factory;
}

// Stamps each access unit of a paced stream with its own time, 40 ms after the one before, so
// the server sends it at that pace with RTP timestamps to match.
GstPadProbeReturn stampAccessUnit(GstPad*, GstPadProbeInfo* info, gpointer count)
{
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    guint64& units = *static_cast<guint64*>(count);
    GST_BUFFER_PTS(buffer) = units * 40 * GST_MSECOND;
    GST_BUFFER_DTS(buffer) = GST_BUFFER_PTS(buffer);
    GST_BUFFER_DURATION(buffer) = 40 * GST_MSECOND;
    ++units;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

void paceMedia(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer)
{
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* pace = gst_bin_get_by_name(GST_BIN(bin), "pace");
    if (pace) {
        GstPad* pad = gst_element_get_static_pad(pace, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &stampAccessUnit, new guint64(0),
                          [](gpointer count) { delete static_cast<guint64*>(count); });
        gst_object_unref(pad);
        gst_object_unref(pace);
    }
    gst_object_unref(bin);
}

gboolean quit(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

gboolean inputClosed(gint fd, GIOCondition, gpointer loop)
{
    char byte;
    if (::read(fd, &byte, 1) > 0)
        return G_SOURCE_CONTINUE;
    return quit(loop);
}

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    std::string file;
    bool paced = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc)
            file = argv[i + 1];
        if (std::strcmp(argv[i], "--paced") == 0)
            paced = true;
    }

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    gst_rtsp_server_set_service(server, "0");

    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    mount(mounts, "/live", video(25));
    mount(mounts, "/intra", video(1));
    mount(mounts, "/av",
          video(25) + " audiotestsrc is-live=true "
                                "! audio/x-raw,rate=8000,channels=1 ! alawenc "
                                "! rtppcmapay name=pay1");
    // The launch line takes the path in double quotes; a path that would need escapes is not
    // served.
    if (!file.empty() && file.find_first_of("\"\\") == std::string::npos) {
        const std::string source = "filesrc location=\"" + file +
                                   "\" ! video/x-h264,stream-format=byte-stream,framerate=25/1 "
                                   "! h264parse ";
        const std::string payloader = "! rtph264pay name=pay0 pt=96 config-interval=-1";
        if (!paced) {
            mount(mounts, "/file", source + payloader);
        } else {
            GstRTSPMediaFactory* factory = mount(
                mounts, "/file", source + "! video/x-h264,alignment=au ! identity name=pace " + payloader);
            g_signal_connect(factory, "media-configure", G_CALLBACK(&paceMedia), nullptr);
        }
    }
    g_object_unref(mounts);

    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        std::fprintf(stderr, "rtsp test server: cannot listen\n");
        return 1;
    }
    std::printf("PORT %d\n", gst_rtsp_server_get_bound_port(server));
    std::fflush(stdout);

    g_unix_signal_add(SIGTERM, &quit, loop);
    g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                  &inputClosed, loop);
    g_main_loop_run(loop);

    g_object_unref(server);
    g_main_loop_unref(loop);
    return 0;
}
