/*
 * Asks the Wayland compositor one question, whether its registry announces the global
 * zxdg_decoration_manager_v1, on a connection made just for that. The registry and sync listeners
 * each set a bool reached through their data pointer, and the dispatch loop runs until the sync's
 * bool is true. One deadline, taken before connecting, bounds the waits for events.
 */
#include "waylanddecorations.h"

#include <wayland-client.h>

#include <cstring>

#include <poll.h>

namespace {

void NoteGlobal(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool *>(data) = true;
}

void IgnoreGlobalRemoval(void *, wl_registry *, uint32_t) {}

const wl_registry_listener RegistryListener{NoteGlobal, IgnoreGlobalRemoval};

void NoteDone(void *data, wl_callback *, uint32_t) { *static_cast<bool *>(data) = true; }

const wl_callback_listener DoneListener{NoteDone};

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    // Rounds up, so 0.4 ms left gives a wait of 1 and not 0, which the loop takes for the
    // deadline.
    return static_cast<int>(ceil<milliseconds>(deadline - steady_clock::now()).count());
}

// Reads and dispatches events until *done is set; false on a broken connection or at the deadline.
bool DispatchUntil(wl_display *display, const bool *done, std::chrono::steady_clock::time_point deadline)
{
    while (!*done) {
        // A nonzero result means that events are already queued. They must be dispatched before a
        // read can be prepared, and may include the awaited one.
        if (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return false;
            continue;
        }
        // Sends the buffered requests; unsent, they would get no answer.
        wl_display_flush(display);
        const int wait = MillisecondsLeft(deadline);
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (wait <= 0 || poll(&readable, 1, wait) <= 0) {
            // A prepared read must be either carried out or cancelled.
            wl_display_cancel_read(display);
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return false;
    }
    return true;
}

} // namespace

bool CompositorDrawsTitleBars(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    wl_display *display = wl_display_connect(nullptr);
    if (display == nullptr)
        return false;
    bool offered = false;
    bool listed = false;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &offered);
    // The compositor lists all its globals before it answers a sync that follows the request.
    wl_callback *sync = wl_display_sync(display);
    wl_callback_add_listener(sync, &DoneListener, &listed);
    const bool answered = DispatchUntil(display, &listed, deadline);
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && offered;
}
