// A small RTSP server for the tests, on loopback at a port the system chooses. It serves
//   /live  a live test pattern in H.264, a key picture every second,
//   /intra the same with key pictures only, so a recording may begin anywhere,
//   /av    /live with an A-law audio stream beside it,
//   /file  the H.264 stream of the file given with --file, once, at 25 pictures a second.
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

void mount(GstRTSPMountPoints* mounts, const char* path, const std::string& launch)
{
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, ("( " + launch + " )").c_str());
    gst_rtsp_mount_points_add_factory(mounts, path, factory);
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
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--file") == 0)
            file = argv[i + 1];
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
        mount(mounts, "/file",
              "filesrc location=\"" + file +
                  "\" ! video/x-h264,stream-format=byte-stream,framerate=25/1 ! h264parse "
                  "! rtph264pay name=pay0 pt=96 config-interval=-1");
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
