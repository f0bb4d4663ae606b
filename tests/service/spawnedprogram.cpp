/*
 * Starts a program with its standard output and standard error going into pipes, and waits for a
 * process to end by a deadline. Spawn hands its caller the process id and the two read ends; the
 * caller passes the id to Reap.
 */
#include "spawnedprogram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

extern char **environ;

SpawnedProgram Spawn(const std::vector<std::string> &words)
{
    int output[2];
    int errors[2];
    // Close-on-exec keeps the pipes' own descriptors out of the started program. The copies that
    // dup2 makes as descriptors 1 and 2 do not have the flag and stay open there.
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    std::vector<std::string> copies = words;
    std::vector<char *> argv;
    for (std::string &word : copies)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, a reader of the pipe would never see the end of the
    // output.
    close(output[1]);
    close(errors[1]);
    if (failed != 0) {
        close(output[0]);
        close(errors[0]);
        throw std::runtime_error("cannot start " + words[0]);
    }
    return {pid, output[0], errors[0]};
}

// Gives the exit status, or -1 when a signal ended the process or it was killed at the deadline.
int Reap(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
