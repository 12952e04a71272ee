/*
 * Starts an Xvfb process, learns its display number over a pipe and keeps one xcb connection to
 * it. The constructor sets connection_ last, so a null connection_ stands for any step that
 * failed, and the public methods that talk to the server check it before they do. Questions about
 * windows start from the children of the root window and wait for the server's replies. Clicks,
 * keys, moves and covers get no reply of their own, so they end in sync(), which waits until the
 * server has worked through them.
 */
#include "tests/support/virtualDisplay.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vtest {

namespace {

// xcb hands out replies allocated with malloc, which the caller must release with free(), not
// delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A null reply, from an error or a lost connection, may be wrapped too; callers test the result
// before they use it.
template <typename T>
Reply<T> owned(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// The number the server writes once it listens, or nothing within the deadline.
std::optional<std::string> readDisplayNumber(int fd)
{
    std::string text;
    // Generous: on a loaded machine the server may try several numbers, each slowly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 200 ms so that the deadline is looked at again between them; a
        // timeout and an interrupted poll both just go round once more.
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        // End of file means the server exited without naming a display, so there is no point in
        // waiting out the deadline.
        if (n <= 0)
            return std::nullopt;
        // The newline marks the number as complete: "12\n" gives "12", while "1" alone could still
        // be the start of a longer number.
        if (c == '\n')
            return text.empty() ? std::nullopt : std::optional<std::string>(text);
        text.push_back(c);
    }
    return std::nullopt;
}

} // namespace

VirtualDisplay::VirtualDisplay(int w, int h)
{
    // Only the writing end reaches the server.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    ::fcntl(fds[1], F_SETFD, 0);
    const std::string fd = std::to_string(fds[1]);
    // Width, height and colour depth in Xvfb's notation, so 800 by 600 becomes "800x600x24";
    // capture() relies on the depth of 24.
    const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
    // With -displayfd the server picks a free display number itself and writes it to that
    // descriptor, so servers of tests running side by side do not collide.
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
    pid_t pid = -1;
    const int spawned =
        ::posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    ::close(fds[1]);
    // The parent's copy of the writing end is closed by now, otherwise readDisplayNumber() would
    // never see end of file when the server dies early.
    if (spawned != 0) {
        ::close(fds[0]);
        return;
    }
    // Recorded before anything else can fail, so that the destructor ends and reaps the server
    // even if the display never becomes ready.
    server_ = pid;
    const std::optional<std::string> number = readDisplayNumber(fds[0]);
    ::close(fds[0]);
    if (!number)
        return;
    name_ = ":" + *number;
    xcb_connection_t* c = xcb_connect(name_.c_str(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        // xcb_connect() returns an object even when connecting fails, and that object has to be
        // released as well.
        if (c)
            xcb_disconnect(c);
        return;
    }
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    root_ = s->root;
    width_ = s->width_in_pixels;
    height_ = s->height_in_pixels;
    // Set last: once ready() is true, the root window and the screen size are known too.
    connection_ = c;
}

VirtualDisplay::~VirtualDisplay()
{
    if (connection_)
        xcb_disconnect(connection_);
    // The guard matters, because kill() with a pid of -1 would signal every process the test may
    // signal. Waiting afterwards leaves no zombie behind.
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        int status = 0;
        ::waitpid(server_, &status, 0);
    }
}

void VirtualDisplay::kill()
{
    // Terminated rather than killed, so that it leaves no lock file and socket behind; its
    // clients lose their connections all the same.
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        int status = 0;
        ::waitpid(server_, &status, 0);
        // Keeps the destructor from signalling or waiting for a pid that is already reaped and may
        // belong to another process.
        server_ = -1;
    }
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
}

// Creates the atom if the server does not know the name yet, and gives 0 when no reply comes. The
// caller must have checked connection_.
uint32_t VirtualDisplay::atom(const char* name)
{
    auto reply = owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

// Compares the bytes of WM_NAME exactly. The children come bottom of the stack first, so of
// several windows with the same title the lowest is returned.
uint32_t VirtualDisplay::findWindow(const std::string& title)
{
    if (!connection_)
        return 0;
    auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < n; ++i) {
        auto attributes = owned(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        // A window may vanish between the tree query and this one; its reply is then null and the
        // window is skipped.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        auto name = owned(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr));
        if (!name)
            continue;
        const std::string text(static_cast<const char*>(xcb_get_property_value(name.get())),
                               static_cast<size_t>(xcb_get_property_value_length(name.get())));
        if (text == title)
            return children[i];
    }
    return 0;
}

std::vector<VirtualDisplay::Window> VirtualDisplay::shownWindows()
{
    std::vector<Window> out;
    if (!connection_)
        return out;
    auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return out;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < n; ++i) {
        auto attributes = owned(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        // Input-only windows can be mapped but never show anything, so they are left out.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        auto geometry = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr));
        if (!geometry)
            continue;
        Window w;
        w.id = children[i];
        w.x = geometry->x;
        w.y = geometry->y;
        w.width = geometry->width;
        w.height = geometry->height;
        auto name = owned(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr));
        // A window without a title still counts as shown and stays in the list with an empty one.
        if (name)
            w.title.assign(static_cast<const char*>(xcb_get_property_value(name.get())),
                           static_cast<size_t>(xcb_get_property_value_length(name.get())));
        out.push_back(std::move(w));
    }
    return out;
}

std::optional<VirtualDisplay::Picture> VirtualDisplay::capture()
{
    if (!connection_)
        return std::nullopt;
    auto image = owned(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, static_cast<uint16_t>(width_),
                      static_cast<uint16_t>(height_), ~0u),
        nullptr));
    // A 24-bit screen hands out 32 bits a pixel, blue first.
    const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    // Checks the length before the copy: 800 by 600 points need 1,920,000 bytes, and a shorter
    // reply would be read past its end.
    if (!image || image->depth != 24 || static_cast<size_t>(xcb_get_image_data_length(image.get())) < count * 4)
        return std::nullopt;
    Picture p;
    p.width = width_;
    p.height = height_;
    p.pixels.resize(count);
    std::memcpy(p.pixels.data(), xcb_get_image_data(image.get()), count * 4);
    // The fourth byte carries no colour, so it is cleared to let pixels compare equal: 0xFF102030
    // becomes 0x102030.
    for (uint32_t& v : p.pixels)
        v &= 0xFFFFFF;
    return p;
}

size_t VirtualDisplay::programs()
{
    if (!connection_)
        return 0;
    auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return 0;
    // A window's identifier holds the base of the client that made it.
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    std::set<uint32_t> clients;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < n; ++i) {
        // Clearing the bits a client may choose leaves its base. With a mask of 0x1FFFFF, windows
        // 0x400003 and 0x400007 both give 0x400000 and count as one program.
        const uint32_t base = children[i] & ~setup->resource_id_mask;
        if (base != setup->resource_id_base)
            clients.insert(base);
    }
    return clients.size();
}

uint32_t VirtualDisplay::inputFocus()
{
    if (!connection_)
        return 0;
    auto reply = owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return reply ? reply->focus : 0;
}

uint32_t VirtualDisplay::transientFor(uint32_t window)
{
    if (!connection_ || !window)
        return 0;
    auto reply = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // One window identifier takes four bytes; a missing property has length 0 and ends here.
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

// True means that the message was sent, not that the window has closed; the program decides that
// when it handles the event.
bool VirtualDisplay::requestClose(uint32_t window)
{
    if (!connection_ || !window)
        return false;
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    return xcb_flush(connection_) > 0;
}

bool VirtualDisplay::configure(uint32_t window, int x, int y, int width, int height)
{
    if (!connection_ || !window)
        return false;
    // The server reads the values in the order of the mask bits, lowest first: x, y, width,
    // height.
    const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                               static_cast<uint32_t>(height)};
    xcb_configure_window(connection_, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    return sync();
}

bool VirtualDisplay::click(int x, int y, std::chrono::milliseconds after)
{
    if (!connection_)
        return false;
    // The server waits that long before it moves the pointer, and so before the press.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, static_cast<uint32_t>(after.count()), root_,
                        static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    // Detail 1 is the left button. The time field is a delay here, and XCB_CURRENT_TIME is 0, so
    // press and release follow the motion at once.
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // The server handles one client's requests in order, so this also waits out the delay given in
    // `after`.
    return sync();
}

bool VirtualDisplay::pressKeys(std::initializer_list<uint8_t> keycodes)
{
    if (!connection_)
        return false;
    for (uint8_t k : keycodes)
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Backwards, so {37, 54} is pressed as 37, 54 and released as 54, 37, and the first key is
    // held around the others.
    for (auto k = std::rbegin(keycodes); k != std::rend(keycodes); ++k)
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    return sync();
}

bool VirtualDisplay::setKeyboardLayout(const std::string& layout)
{
    if (!connection_)
        return false;
    const char* argv[] = {"setxkbmap", "-display", name_.c_str(), layout.c_str(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "setxkbmap", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    // Waits for the tool to finish, so the layout is in place on return; a tool that was killed or
    // reported an error counts as failure.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return sync();
}

uint32_t VirtualDisplay::cover(int x, int y, int width, int height, uint32_t color)
{
    if (!connection_)
        return 0;
    // The identifier comes from the test's own range, which is why programs() does not count this
    // window.
    const xcb_window_t w = xcb_generate_id(connection_);
    // Placed where asked and stacked on top, whatever else is there.
    const uint32_t values[] = {color, 1};
    // As in configure(), the values follow the mask bits: the background colour first, then 1 for
    // override-redirect.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, w, root_, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, w);
    return sync() ? w : 0;
}

void VirtualDisplay::uncover(uint32_t window)
{
    if (!connection_ || !window)
        return;
    xcb_destroy_window(connection_, window);
    sync();
}

// The focus itself is of no interest: any request with a reply will do, as its answer comes only
// after the earlier requests are handled. False means the connection is lost. Needs a connection
// that is not null.
bool VirtualDisplay::sync()
{
    auto reply = owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return reply != nullptr;
}

} // namespace vtest
