#pragma once

#include "endpoints.h"

// The window's start, in a module of its own (libquellory-window.so) that only opening the window
// loads: a lookup from a terminal, or --version, loads none of the window system's libraries.
// Runs the application until its window closes; argc and argv are the program's, for Qt's options.
extern "C" int QuelloryOpenWindow(int *argc, char **argv, const lookups::Endpoints *service);

using OpenWindowFunction = decltype(&QuelloryOpenWindow);
inline constexpr const char *OpenWindowSymbol = "QuelloryOpenWindow";
