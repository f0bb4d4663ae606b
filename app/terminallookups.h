#pragma once

#include "endpoints.h"

#include <QString>

#include <cstdio>

// How the lookups from a terminal write their answers.
struct TerminalOutput
{
    std::FILE *out = stdout;
    std::FILE *errors = stderr;
    bool json = false;
    // A progress line on errors during bulk lookups: only where errors is a terminal.
    bool progress = false;
    // The service is the maker's own, which no setting chose: a failure says how to choose one.
    bool builtInService = false;
};

// Exit statuses of the lookups from a terminal.
inline constexpr int AllAnswered = 0;
inline constexpr int SomeFailed = 1;
inline constexpr int BadAddress = 2;

// Looks up one address and writes the window's six lines (or one JSON object). Blanks around it are
// passed over; a text that is not a dotted IPv4 address is refused without a request.
int LookUpOneAddress(const QString &address, const lookups::Endpoints &service, const TerminalOutput &output);

// Looks up the addresses of input, one a line, with up to jobs requests at once, and writes one line
// for each in input order. Blank lines and lines that begin with "#" are passed over.
int LookUpAddressList(std::FILE *input, unsigned jobs, const lookups::Endpoints &service, const TerminalOutput &output);

// Writes the caller's public address as the echo service reports it.
int LookUpOwnAddress(const lookups::Endpoints &service, const TerminalOutput &output);
