#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// A program started by a test with its standard output and error on pipes of the test's.
struct SpawnedProgram
{
    pid_t pid;
    int output; // read ends
    int errors;
};

// Starts words[0] with the arguments that follow, its standard input read from inputFile; throws
// std::runtime_error when it cannot.
SpawnedProgram Spawn(const std::vector<std::string> &words, const std::string &inputFile = "/dev/null");

// Waits for pid to end, killing it past the deadline; its exit status, or -1 when it had to be
// killed or died of a signal.
int Reap(pid_t pid, std::chrono::steady_clock::time_point deadline);

struct FinishedRun
{
    int exitStatus; // -1 when it had to be killed, or died of a signal
    std::string output;
    std::string errors;
};

// Runs words[0] with the arguments that follow to its end, or kills it past patience.
FinishedRun RunToEnd(const std::vector<std::string> &words, std::chrono::milliseconds patience,
                     const std::string &inputFile = "/dev/null");
