#pragma once

#include "comparison.h"

// FormatLocationAnswer against RapidJSON's SAX reader checking the same text without building
// anything, for the typical answer and for large answers of every shape; and the memory that one
// call adds, beside the text forms of the shown items that it has to keep.
std::vector<Comparison> RegisterAnswerBenchmarks();
