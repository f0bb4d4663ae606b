#pragma once

#include "comparison.h"

// Start-up of program against emptyWindowProgram, a program that shows one empty window: the
// time from starting the process until its window first shows with content, and the resident
// memory at that moment. Needs an X display.
std::vector<Comparison> RegisterStartUpBenchmarks(const std::string &program, const std::string &emptyWindowProgram);
