/*
 * Runs an nginx of the test's own in the foreground, with its configuration, logs and temporary
 * files in a scratch folder. The constructor picks a port, writes the configuration, spawns the
 * program and polls the port until a connection succeeds. Stop ends the process and closes its
 * pipes, both from the destructor and when the start fails.
 */
#include "nginxprocess.h"

#include "spawnedprogram.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Far longer than nginx takes to start or stop even on a busy machine.
constexpr std::chrono::seconds Patience{30};

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port that was free a moment ago; nginx cannot be asked to pick one and say which.
std::uint16_t FreePort()
{
    // Binding to port 0 makes the kernel choose a free port, getsockname tells which, and closing
    // the socket frees it for nginx.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// Tells by a real connection whether something listens on the port; the connection is closed again
// at once.
bool Accepts(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

std::string Replaced(std::string text, const std::string &placeholder, const std::string &value)
{
    // Each search starts again from the beginning, so the value must not contain the placeholder
    // or the loop would not end. A port number cannot.
    for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;)
        text.replace(at, placeholder.size(), value);
    return text;
}

} // namespace

std::string NginxProgram()
{
    // An unset PATH counts as empty, which leaves the two folders added below.
    std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Debian puts it in sbin, which a user's PATH may not have.
    folders += ":/usr/sbin:/sbin";
    std::istringstream list(folders);
    for (std::string folder; std::getline(list, folder, ':');) {
        const std::filesystem::path program = std::filesystem::path(folder) / "nginx";
        // An empty entry, as in "/a::/b", is skipped, since it would give the relative path
        // "nginx". The first folder with an executable file wins.
        if (!folder.empty() && access(program.c_str(), X_OK) == 0)
            return program.string();
    }
    return {};
}

NginxProcess::NginxProcess(const std::string &httpConfig) : m_port(FreePort())
{
    const std::string folder = m_folder.Path().string();
    // Every path that nginx writes to is named here, so that it does not fall back on the folders
    // built into it. The caller's text goes inside the http block, which the last line closes.
    const std::string config = "pid " + folder +
                               "/nginx.pid;\n"
                               "error_log " +
                               folder +
                               "/error.log warn;\n"
                               "worker_processes 1;\n"
                               "events { worker_connections 512; }\n"
                               "http {\n"
                               "access_log off;\n"
                               "client_body_temp_path " +
                               folder +
                               "/body;\n"
                               "proxy_temp_path " +
                               folder +
                               "/proxy;\n"
                               "fastcgi_temp_path " +
                               folder +
                               "/fastcgi;\n"
                               "uwsgi_temp_path " +
                               folder +
                               "/uwsgi;\n"
                               "scgi_temp_path " +
                               folder + "/scgi;\n" + Replaced(httpConfig, "NGINX_PORT", std::to_string(m_port)) +
                               "\n}\n";
    const std::string configFile = m_folder.Write("nginx.conf", config).string();
    // With "daemon off;" nginx stays in the foreground, so the spawned process id remains that of
    // the running master. The -e option names the log for messages from before the configuration
    // is read.
    const SpawnedProgram spawned =
        Spawn({NginxProgram(), "-p", folder, "-c", configFile, "-e", folder + "/error.log", "-g", "daemon off;"});
    // Set before the wait below, because Stop works on these members.
    m_pid = spawned.pid;
    m_output = spawned.output;
    m_errors = spawned.errors;

    const Clock::time_point deadline = Clock::now() + Patience;
    while (!Accepts(m_port)) {
        int status;
        // With WNOHANG, waitpid gives 0 while nginx runs; another result ends the wait early
        // instead of using up the whole patience.
        if (Clock::now() > deadline || waitpid(m_pid, &status, WNOHANG) != 0) {
            // The destructor does not run for an object whose constructor throws, so the cleaning
            // up is done here.
            Stop();
            throw std::runtime_error("nginx did not come up:\n" + ErrorLog());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

NginxProcess::~NginxProcess() { Stop(); }

void NginxProcess::Stop()
{
    // Makes a second call do nothing. It also keeps the -1 from reaching kill, where it would
    // address every process that the user may signal.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    Reap(m_pid, Clock::now() + Patience);
    // The pipes stay open until nginx has ended, so that what it writes while stopping still has a
    // reader's end.
    close(m_output);
    close(m_errors);
    m_pid = -1;
}

// Gives the whole log, or an empty text when the file cannot be opened.
std::string NginxProcess::ErrorLog() const
{
    std::ostringstream text;
    text << std::ifstream(m_folder.Path() / "error.log").rdbuf();
    return text.str();
}
