// For the tests that drive the real program from a shell: a loopback server on 127.0.0.1:PORT (0 takes
// any free port) that answers every request with the tests' location answer. It writes the port it
// took to DIR/port, each whole request head it gets to DIR/head-1, DIR/head-2, ..., and runs until it gets
// SIGTERM or SIGINT.
//   recording_server PORT DIR
#include "locationservice.h"
#include "loopbackserver.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void WriteFile(const std::filesystem::path &path, const std::string &content)
{
    // Written beside and renamed, so that a reader never sees half of it.
    const std::filesystem::path partial = path.string() + ".partial";
    std::ofstream(partial, std::ios::binary) << content;
    std::filesystem::rename(partial, path);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: recording_server PORT DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    LoopbackServer server(WholeAnswer(LengthFramedAnswer(LocationServiceJson)),
                          static_cast<std::uint16_t>(std::stoul(argv[1])));
    WriteFile(folder / "port", std::to_string(server.Port()) + "\n");

    std::size_t written = 0;
    constexpr timespec pollInterval{0, 20'000'000};
    while (sigtimedwait(&stopSignals, nullptr, &pollInterval) < 0) {
        const std::vector<std::string> heads = server.ReceivedHeads();
        // A connection's head is listed from its accepting on, empty until it has been read: each file
        // is written once, when its head is whole, and the ones after it wait for it.
        for (; written < heads.size() && heads[written].ends_with("\r\n\r\n"); ++written)
            WriteFile(folder / ("head-" + std::to_string(written + 1)), heads[written]);
    }
    return 0;
}
