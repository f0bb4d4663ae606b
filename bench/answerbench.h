#pragma once

#include "comparison.h"

// FormatLocationAnswer against RapidJSON reading the same text into a document, for the
// typical answer and for answers from 16 KiB to 1 MiB.
std::vector<Comparison> RegisterAnswerBenchmarks();
