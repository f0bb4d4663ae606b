#pragma once

#include "endpoints.h"
#include "locationquery.h"
#include "offlinedata.h"
#include "result.h"
#include "servicereach.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <variant>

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

// Why a lookup gave no facts: the failed request's own reason, or one line.
using LookupFailure = std::variant<lookups::FailedRequest, quellory::Failure>;
// What a lookup came to: the facts, or why there are none.
using LookupOutcome = quellory::Result<lookups::ShownFacts, LookupFailure>;

// Where the lookups of a run are answered: the location service, or a data file read in its place.
struct LocationFinder
{
    // The facts of an address in its usual form (UsualAddressText); called from several threads at once.
    std::function<LookupOutcome(const std::u16string &address)> find;
    // How a failure names it: "service http://...".
    QString name;
    // The data file that answers, where one does: its lists run on one thread, line after line.
    const lookups::OfflineData *data = nullptr;
    // Whether the service that answers can still be reached, where one does: a list ends once it is gone.
    std::shared_ptr<ServiceReach> reach;
};

// How long a request from a terminal may take unless --timeout says otherwise: a service on loopback
// or a LAN answers in milliseconds, one across the world in well under a second, so a dead or hanging
// one is found within seconds.
inline constexpr std::chrono::seconds DefaultTimeout{5};

// The limits of every request from a terminal: what it prints is taken as fact by scripts, so an
// answer cut short fails; the whole request, its connection included, takes at most timeout.
lookups::RequestLimits TerminalLimits(std::chrono::seconds timeout, lookups::RequestLimits limits = {});

// The service's location route, each thread of a list keeping its connection; an answer cut short
// fails. A rate limit (429) is waited for, and where the service says its rate (RateLimit-Policy), the
// requests of every job keep to it from then on. For a stream of addresses (a list, a text to annotate), a
// service that takes no connection is asked again until it counts as gone: after twice the timeout,
// and at least 3 s, of requests that all failed to reach it; the addresses of a command line fail at
// once.
LocationFinder ServiceFinder(const lookups::Endpoints &service, std::chrono::seconds timeout, bool stream);

// The data file, answering as the service does for that file alone.
LocationFinder DataFinder(const lookups::OfflineData &data, const QString &file);

// Why a lookup came to no facts.
std::string Why(const LookupFailure &failure);

// A failure's line names where it was asked ("service http://..."), so that a user sees which one did
// not answer, and where that is the maker's own service, how to choose another.
QString FailureLine(const QString &subject, const std::string &why, const QString &askedWhere,
                    const TerminalOutput &output);

// Exit statuses of the lookups from a terminal.
inline constexpr int AllAnswered = 0;
inline constexpr int SomeFailed = 1;
inline constexpr int BadAddress = 2;

// Looks up the addresses in order: one gives the window's six lines, several a list's line each, with
// empty fields and a line on errors where a lookup fails (JSON: one object each). Blanks around an
// address are passed over; a text that is neither dotted IPv4 nor IPv6 is refused before any request.
int LookUpAddresses(const QStringList &addresses, const LocationFinder &finder, const TerminalOutput &output);

// Looks up the addresses read from the descriptor input, one a line, and writes one line for each in
// input order: from the service with up to jobs requests at once, from a data file one after another.
// Blank lines and lines that begin with "#" are passed over.
int LookUpAddressList(int input, unsigned jobs, const LocationFinder &finder, const TerminalOutput &output);

// Writes the caller's public address as the echo service reports it.
int LookUpOwnAddress(const lookups::Endpoints &service, std::chrono::seconds timeout, const TerminalOutput &output);
