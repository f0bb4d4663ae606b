#pragma once

#include "spawnedprogram.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The quellory-service program started by a test on the real data, listening on 127.0.0.1 at a free port.
class ServiceProcess
{
public:
    // Starts it with these options besides --listen, --data and --rate-limit 0 (later ones win), and returns
    // once it says where it listens. Throws std::runtime_error when it ends or stays silent instead.
    // launcher, when given, starts the program: its words come before the program's path.
    explicit ServiceProcess(const std::vector<std::string> &options = {},
                            const std::vector<std::string> &launcher = {});
    // Stops it as Stop() does, if that has not been done.
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    std::uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>", to put a path after.
    std::u16string BaseUrl() const;

    // For a command that is to signal it.
    pid_t Pid() const { return m_pid; }
    void Signal(int signal) const;
    // The next line it writes to standard output, after the one that says where it listens.
    std::string NextOutputLine();
    // The next line it writes to its log on standard error, without its time stamp, which no test can
    // know, and its line break: "info reloaded data=...". Empty when none comes in time.
    std::string NextLogLine();
    // Everything it wrote to its log that NextLogLine() did not take, once it has ended.
    std::string LogAfterExit();
    // Waits for it to end by itself and gives the exit status; -1 when it had to be killed, or died of a signal.
    int WaitForExit();
    // Sends SIGTERM, then waits as WaitForExit() does.
    int Stop();

private:
    pid_t m_pid = -1;
    int m_output = -1;
    int m_errors = -1;
    std::string m_outputRead;
    std::string m_errorsRead;
    std::uint16_t m_port = 0;
};

// A log line of the service without the time stamp it begins with; the whole line, marked, when it
// has none, so that a comparison fails and shows it.
std::string WithoutTimeStamp(const std::string &line);

// Runs the program with these arguments alone to its end, or kills it after a minute.
FinishedRun RunServiceProgram(const std::vector<std::string> &arguments);
