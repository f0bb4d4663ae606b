#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <xcb/xcb.h>

// How far a program had come when it first drew into a window.
struct FirstDraw
{
    std::chrono::duration<double> sinceStart;
    double residentMiB;
};

// Starts programs on an X display and sees, from outside, when each first draws into a window
// of its own: the first moment its window shows on the screen with content.
class FirstDrawWatch
{
public:
    // Connects to the display DISPLAY names. Throws std::runtime_error when there is none or
    // when it lacks the DAMAGE extension, which reports the drawing.
    FirstDrawWatch();
    ~FirstDrawWatch();
    FirstDrawWatch(const FirstDrawWatch &) = delete;
    FirstDrawWatch &operator=(const FirstDrawWatch &) = delete;

    // Starts program with no arguments, waits for its first drawing and stops it. Nothing when
    // it ends or draws nothing within patience. Other programs must not draw meanwhile.
    std::optional<FirstDraw> Measure(const std::string &program, std::chrono::seconds patience);

private:
    struct EventDeleter
    {
        void operator()(xcb_generic_event_t *event) const;
    };
    using Event = std::unique_ptr<xcb_generic_event_t, EventDeleter>;

    // The next event within timeout, or nothing.
    Event NextEvent(std::chrono::milliseconds timeout);
    void AwaitQuiet();

    xcb_connection_t *m_connection = nullptr;
    std::uint8_t m_damageNotify = 0;
};
