#pragma once

#include "comparison.h"

struct StartUpPrograms
{
    std::string quellory;
    std::string emptyWindow; // the floor: one empty window
    std::string textWindow;  // a reference: one window with the main window's Chinese captions
};

// Start-up of Quellory against the floor, and against the reference to show how much of the rest
// is Chinese text: the time from starting the process until its window first shows with content,
// and the resident memory at that moment. Needs an X display.
std::vector<Comparison> RegisterStartUpBenchmarks(const StartUpPrograms &programs);
