/*
 * Starts child programs with posix_spawn and gathers what they print. RunToEnd() calls Spawn(),
 * drains both pipes with poll() until each has ended or the time is up, and then hands the pid and
 * the same deadline to Reap(). Whoever calls Spawn() alone owns the pid and the two read ends, and
 * has to close and reap them.
 */
#include "spawnedprogram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <csignal>
#include <stdexcept>
#include <thread>

extern char **environ;

SpawnedProgram Spawn(const std::vector<std::string> &words, const std::string &inputFile)
{
    int output[2];
    int errors[2];
    // O_CLOEXEC keeps these four descriptors out of the started program; the copies that adddup2
    // puts on 1 and 2 do not carry the flag and so stay open there.
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputFile.c_str(), O_RDONLY, 0);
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
    // The child has its own copies by now. While the parent held a write end, read() would never
    // report the end of the output.
    close(output[1]);
    close(errors[1]);
    if (failed != 0) {
        close(output[0]);
        close(errors[0]);
        throw std::runtime_error("cannot start " + words[0]);
    }
    return {pid, output[0], errors[0]};
}

int Reap(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL cannot be caught or ignored, so the blocking waitpid() that follows returns,
            // and no zombie is left.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FinishedRun RunToEnd(const std::vector<std::string> &words, std::chrono::milliseconds patience,
                     const std::string &inputFile)
{
    const SpawnedProgram spawned = Spawn(words, inputFile);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    FinishedRun run{-1, {}, {}};
    pollfd pipes[] = {{spawned.output, POLLIN, 0}, {spawned.errors, POLLIN, 0}};
    std::string *const texts[] = {&run.output, &run.errors};
    // Counts the pipes not yet at their end. Both are served in one loop, since a program blocked
    // on a full pipe that nobody reads would never end.
    for (int open = 2; open > 0;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(pipes, 2, int(left.count())) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (pipes[i].fd < 0 || pipes[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(pipes[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, std::size_t(got));
            } else {
                // A negative descriptor is left out of the next poll.
                pipes[i].fd = -1;
                --open;
            }
        }
    }
    close(spawned.output);
    close(spawned.errors);
    // The deadline is the one the reading had: after a timeout the program gets no second span of
    // patience.
    run.exitStatus = Reap(spawned.pid, deadline);
    return run;
}
