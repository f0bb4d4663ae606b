/*
 * Asks CompositorDrawsTitleBars about Wayland servers that the tests run themselves and checks its
 * answer. The fixture gives each test a fresh runtime folder, which has to be set before a
 * compositor adds its socket there; the test then names that socket in WAYLAND_DISPLAY and asks.
 * The answer depends on the listed globals, and is no when nobody listens or nobody replies in
 * time.
 */
#include "waylanddecorations.h"

#include <wayland-server.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Only the name of a global is read: neither is ever bound.
const wl_interface DecorationManager{"zxdg_decoration_manager_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface ShellOnly{"xdg_wm_base", 1, 0, nullptr, 0, nullptr};

// A client that did bind a global would get a fatal no-memory error.
void RefuseBinding(wl_client *client, void *, uint32_t, uint32_t) { wl_client_post_no_memory(client); }

// A compositor of the test's own, listing the globals given, served on a thread of its own.
class StandInCompositor
{
public:
    explicit StandInCompositor(const std::vector<const wl_interface *> &globals) : m_display(wl_display_create())
    {
        for (const wl_interface *global : globals)
            wl_global_create(m_display, global, 1, nullptr, RefuseBinding);
        m_socket = wl_display_add_socket_auto(m_display);
        // Globals and socket are complete before the thread starts, so a client can't see a
        // partial list and the set-up never runs alongside the event loop.
        m_thread = std::thread([this] { wl_display_run(m_display); });
    }

    // The order matters: terminate lets wl_display_run return, join waits for that, and only then
    // may the display be freed.
    ~StandInCompositor()
    {
        wl_display_terminate(m_display);
        m_thread.join();
        wl_display_destroy(m_display);
    }

    // Null when no socket could be added, so the tests assert it before using the name.
    const char *Socket() const { return m_socket; }

private:
    wl_display *m_display;
    const char *m_socket = nullptr;
    std::thread m_thread;
};

class CompositorTitleBars : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char folder[] = "/tmp/quellory-wayland-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_runtime = folder;
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        // The client library prefers a connection inherited through WAYLAND_SOCKET to the one
        // WAYLAND_DISPLAY names.
        unsetenv("WAYLAND_SOCKET");
    }

    void TearDown() override
    {
        unsetenv("WAYLAND_DISPLAY");
        std::system(("rm -rf " + m_runtime).c_str());
    }

    static void UseDisplay(const char *name) { setenv("WAYLAND_DISPLAY", name, 1); }

    std::string m_runtime;
};

TEST_F(CompositorTitleBars, OfferedWhereTheDecorationManagerIsListed)
{
    StandInCompositor compositor({&ShellOnly, &DecorationManager});
    ASSERT_NE(compositor.Socket(), nullptr);
    UseDisplay(compositor.Socket());
    EXPECT_TRUE(CompositorDrawsTitleBars(10s));
}

TEST_F(CompositorTitleBars, NotOfferedWithoutIt)
{
    StandInCompositor compositor({&ShellOnly});
    ASSERT_NE(compositor.Socket(), nullptr);
    UseDisplay(compositor.Socket());
    EXPECT_FALSE(CompositorDrawsTitleBars(10s));
}

TEST_F(CompositorTitleBars, NotOfferedWhereNoCompositorListens)
{
    UseDisplay("nobody-here");
    EXPECT_FALSE(CompositorDrawsTitleBars(10s));
}

// A compositor that takes the connection and never answers holds the start only until the time-out.
TEST_F(CompositorTitleBars, SilentCompositorEndsAtTheTimeOut)
{
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = m_runtime + "/silent";
    // Copies at most one byte less than fits; the zeroed structure supplies the terminator.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Nobody calls accept: the kernel completes the connection from the backlog, so the client
    // connects and then waits for a reply.
    ASSERT_EQ(listen(listener, 4), 0);
    UseDisplay("silent");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CompositorDrawsTitleBars(200ms));
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the wait was really used up; the upper one only rules out a hang.
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 20s);
    close(listener);
}

} // namespace
