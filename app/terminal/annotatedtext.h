#pragma once

#include "terminallookups.h"

#include <cstdio>

// Copies input to the answers' stream as it is, each IPv4 or IPv6 address in it followed by its place
// in brackets; an address that was not answered stays as it is. Line by line, each line flushed once
// it is done, so that a live log streams; a line without end is taken a chunk at a time. A repeated
// address is not looked up again. Failures are counted in one line on errors at the end.
int AnnotateText(std::FILE *input, const LocationFinder &finder, const TerminalOutput &output);
