#include "serviceprocess.h"

#include "spawnedprogram.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <stdexcept>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Far longer than anything takes even on a busy machine; only a hung program reaches it.
constexpr std::chrono::seconds Patience{60};

std::vector<std::string> WithProgram(const std::vector<std::string> &arguments)
{
    std::vector<std::string> words{QUELLORY_SERVICE_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// Reads what fd has until the deadline; false when it ended or nothing came in time.
bool ReadSome(int fd, std::string &into, Clock::time_point deadline)
{
    if (fd < 0)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd waiting{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&waiting, 1, int(left.count())) <= 0)
        return false;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    into.append(buffer, std::size_t(got));
    return true;
}

// The first line in buffer, taken out of it; empty when fd ends or has none by the deadline.
std::string TakeLine(int fd, std::string &buffer, Clock::time_point deadline)
{
    std::size_t end;
    while ((end = buffer.find('\n')) == std::string::npos) {
        if (!ReadSome(fd, buffer, deadline))
            return {};
    }
    std::string line = buffer.substr(0, end);
    buffer.erase(0, end + 1);
    return line;
}

} // namespace

ServiceProcess::ServiceProcess(const std::vector<std::string> &options, const std::vector<std::string> &launcher)
{
    // Without a rate limit, which would tie a test to how many requests other tests sent before it.
    // The shipped data is years old: a warning of its age would come before the lines that tests wait for.
    std::vector<std::string> arguments{"--listen",     "127.0.0.1:0", "--data",         QUELLORY_SERVICE_DATA,
                                       "--rate-limit", "0",           "--data-max-age", "0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<std::string> words = launcher;
    const std::vector<std::string> program = WithProgram(arguments);
    words.insert(words.end(), program.begin(), program.end());
    const SpawnedProgram spawned = Spawn(words);
    m_pid = spawned.pid;
    m_output = spawned.output;
    m_errors = spawned.errors;

    const std::string line = NextOutputLine();
    const std::string prefix = "listening on ";
    const std::size_t colon = line.rfind(':');
    if (!line.starts_with(prefix) || colon == std::string::npos) {
        Stop();
        throw std::runtime_error("the service did not say it listens, but: '" + line + "'");
    }
    m_port = std::uint16_t(std::stoi(line.substr(colon + 1)));
}

ServiceProcess::~ServiceProcess()
{
    if (m_pid > 0)
        Stop();
}

std::u16string ServiceProcess::BaseUrl() const
{
    const std::string url = "http://127.0.0.1:" + std::to_string(m_port);
    return {url.begin(), url.end()};
}

void ServiceProcess::Signal(int signal) const { kill(m_pid, signal); }

std::string ServiceProcess::NextOutputLine() { return TakeLine(m_output, m_outputRead, Clock::now() + Patience); }

std::string ServiceProcess::NextLogLine()
{
    const std::string line = TakeLine(m_errors, m_errorsRead, Clock::now() + Patience);
    return line.empty() ? line : WithoutTimeStamp(line);
}

std::string ServiceProcess::LogAfterExit() { return std::exchange(m_errorsRead, {}); }

std::string WithoutTimeStamp(const std::string &line)
{
    static const std::regex TimeStamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
    std::smatch stamp;
    if (!std::regex_search(line, stamp, TimeStamp))
        return "(no time stamp) " + line;
    return line.substr(std::size_t(stamp.length()));
}

int ServiceProcess::Stop()
{
    Signal(SIGTERM);
    return WaitForExit();
}

int ServiceProcess::WaitForExit()
{
    const int status = Reap(m_pid, Clock::now() + Patience);
    // What it wrote last stays readable.
    while (ReadSome(m_errors, m_errorsRead, Clock::now() + Patience)) {
    }
    close(m_output);
    close(m_errors);
    m_output = m_errors = -1;
    m_pid = -1;
    return status;
}

FinishedRun RunServiceProgram(const std::vector<std::string> &arguments)
{
    return RunToEnd(WithProgram(arguments), Patience);
}
