#pragma once

#include "comparison.h"

// A 16 MiB location answer and a 16 MiB echo answer, each taken through the main window's handler
// in a process of its own: the time until the handler returns and the process's peak resident
// memory, beside the same window given an answer of 1 KiB.
std::vector<Comparison> RegisterWindowAnswerBenchmarks(const std::string &probe);
