#pragma once

#include <chrono>

// Whether the Wayland compositor of WAYLAND_DISPLAY offers to draw the title bars of its windows
// (the xdg-decoration protocol). False when it cannot be reached or does not answer within timeout.
bool CompositorDrawsTitleBars(std::chrono::milliseconds timeout);
