#pragma once

#include "lookuplimits.h"
#include "loopbackserver.h"
#include "webrequest.h"

#include <chrono>
#include <span>
#include <string>
#include <vector>

// How a request to a hostile server has to end.
enum class HostileEnd {
    Fails,        // on its own, long before any time-out
    TimesOut,     // when its total time-out has passed, and not much later
    DeliversBody, // successfully, with every byte the server sent after the head
};

struct HostileCase
{
    const char *name;
    CannedAnswer (*answer)();
    HostileEnd end;
    // The delivered body is a location answer with all 13 items of "data".
    bool bodyShowsLocation = false;
};

// Servers that stall, flood or break the protocol, each with how a request to it has to end.
std::span<const HostileCase> HostileCases();

// The few cases that show what a lookup or the window adds to the web request: a failure after part
// of an answer came, a time-out, a body as large as the location query takes (and far beyond what
// the echo takes), and a whole body that is no location.
std::span<const HostileCase> LayerHostileCases();

// A lookup's built-in limits, except that a case that must time out gets a short total time-out.
lookups::RequestLimits LimitsFor(const HostileCase &hostile, lookups::RequestLimits builtIn);

// The same for both lookups of the window.
lookups::LookupLimits LimitsFor(const HostileCase &hostile);

// Whether a lookup with these limits takes the whole body that the case sends.
bool TakesBody(const HostileCase &hostile, const lookups::RequestLimits &limits);

// Empty when a request that took elapsed ended in time for the case, otherwise what went wrong.
std::string CheckDuration(const HostileCase &hostile, std::chrono::steady_clock::duration elapsed);

// The text a successful request gives: every byte sent after the head, each one character.
std::u16string DeliveredText(const HostileCase &hostile);
