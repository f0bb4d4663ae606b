/*
 * Times a program from its start to the first drawing in a new top-level window, and reads its
 * memory at that moment. The constructor connects to the X server and asks to hear of windows
 * created under the root. Measure waits until the connection is quiet, starts the program and
 * attaches a damage object to each window announced; the first notice from one of these ends the
 * measurement. Measurements share the connection and its event queue, so they have to run one
 * after another.
 */
#include "firstdrawwatch.h"

#include <xcb/damage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unordered_set>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// The resident set of a running process as its status reports it, or 0 when it cannot be read.
double ResidentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string field; status >> field;) {
        // The status gives this field in kB: 51200 is returned as 50.
        if (field == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
    }
    return 0;
}

// A started program, stopped when this goes.
class ChildProcess
{
public:
    // Its output goes nowhere: what a program says while it starts is not for the benchmark's report.
    explicit ChildProcess(const std::string &program)
    {
        std::string path = program;
        char *const argv[] = {path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (const int output : {STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&actions, output, "/dev/null", O_WRONLY, 0);
        // After a failed start Running() is false, so Measure ends without a figure.
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess()
    {
        if (Running()) {
            kill(m_pid, SIGTERM);
            // Reaps the child, so it has ended before Measure returns.
            waitpid(m_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t Pid() const { return m_pid; }

    bool Running()
    {
        // With WNOHANG, 0 means that the child still runs. Otherwise it has been reaped or cannot
        // be waited for, and its pid is forgotten, as the system may give it to another process.
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) != 0)
            m_pid = -1;
        return m_pid > 0;
    }

private:
    pid_t m_pid = -1;
};

} // namespace

// XCB allocates events with malloc, so they are released with free.
void FirstDrawWatch::EventDeleter::operator()(xcb_generic_event_t *event) const { std::free(event); }

FirstDrawWatch::FirstDrawWatch()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    const xcb_query_extension_reply_t *damage =
        xcb_connection_has_error(m_connection) ? nullptr : xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (damage == nullptr || !damage->present) {
        // The destructor does not run when the constructor throws, so the connection is closed
        // here.
        xcb_disconnect(m_connection);
        throw std::runtime_error("no X display with the DAMAGE extension");
    }
    m_damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
    // DAMAGE requires this version exchange before its other requests; the reply itself is not
    // needed.
    std::free(xcb_damage_query_version_reply(
        m_connection, xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));

    // Every window a program creates at the top level is announced to the root window.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, screens.data->root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(m_connection);
}

FirstDrawWatch::~FirstDrawWatch() { xcb_disconnect(m_connection); }

std::optional<FirstDraw> FirstDrawWatch::Measure(const std::string &program, std::chrono::seconds patience)
{
    AwaitQuiet();
    // Taken before the spawn, so that creating the process counts too.
    const Clock::time_point start = Clock::now();
    ChildProcess child(program);
    std::unordered_set<std::uint32_t> damages;
    while (child.Running() && Clock::now() - start < patience) {
        // Short waits let the loop notice an ended child or spent patience even when no event
        // comes.
        const Event event = NextEvent(std::chrono::milliseconds{50});
        if (!event)
            continue;
        // The top bit only marks an event sent by another client: 0x90 becomes 0x10,
        // XCB_CREATE_NOTIFY.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *created = reinterpret_cast<const xcb_create_notify_event_t *>(event.get());
            const std::uint32_t damage = xcb_generate_id(m_connection);
            xcb_damage_create(m_connection, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            // Sent at once, because drawing goes unnoticed until the server has the damage object.
            xcb_flush(m_connection);
            damages.insert(damage);
        } else if (type == m_damageNotify &&
                   damages.contains(reinterpret_cast<const xcb_damage_notify_event_t *>(event.get())->damage)) {
            // Braces evaluate from left to right, so reading the memory does not add to the time.
            return FirstDraw{Clock::now() - start, ResidentMiB(child.Pid())};
        }
    }
    return std::nullopt;
}

FirstDrawWatch::Event FirstDrawWatch::NextEvent(std::chrono::milliseconds timeout)
{
    // Events already read into XCB's queue do not make the socket readable, so the queue is asked
    // before polling.
    if (Event event{xcb_poll_for_event(m_connection)})
        return event;
    pollfd watched{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(timeout.count())) <= 0)
        return nullptr;
    // The bytes that arrived need not form an event, so this can be null as well.
    return Event{xcb_poll_for_event(m_connection)};
}

// Lets the windows of an earlier program go, so that their last events cannot count for the next one.
void FirstDrawWatch::AwaitQuiet()
{
    while (NextEvent(std::chrono::milliseconds{100})) {
    }
}
