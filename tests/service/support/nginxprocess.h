#pragma once

#include "databasefile.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

// Where nginx is installed; empty when it is not.
std::string NginxProgram();

// nginx started by a test on 127.0.0.1 at a free port, with everything it writes in a folder of its
// own, serving the http block's contents given.
class NginxProcess
{
public:
    // httpConfig may name the port with the text NGINX_PORT. Returns once nginx takes connections;
    // throws std::runtime_error with its error log when it ends or does not come up.
    explicit NginxProcess(const std::string &httpConfig);
    // Stops it, killing it when it does not end in time.
    ~NginxProcess();
    NginxProcess(const NginxProcess &) = delete;
    NginxProcess &operator=(const NginxProcess &) = delete;

    std::uint16_t Port() const { return m_port; }

private:
    void Stop();
    std::string ErrorLog() const;

    ScratchFolder m_folder;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
    int m_output = -1;
    int m_errors = -1;
};
