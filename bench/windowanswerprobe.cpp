// Takes one large answer through the main window's handler and reports, on one line, how long the
// handler took and the most resident memory the process ever had. Run once per measurement, so
// that each gets a process of its own:
//   window_answer_probe location|echo BYTES
#include "loopbackserver.h"
#include "startup.h"
#include "unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// {"data":[0,0,...]} of exactly size bytes, with the head it comes with.
std::string LocationAnswer(std::size_t size)
{
    std::string body = R"({"data":[0)";
    while (body.size() + 2 + 2 <= size)
        body += ",0";
    body.resize(size - 2, ' ');
    body += "]}";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string EchoAnswer(std::size_t size)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
           std::string(size, '7');
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 || (std::strcmp(argv[1], "location") != 0 && std::strcmp(argv[1], "echo") != 0)) {
        std::fprintf(stderr, "usage: %s location|echo BYTES\n", argv[0]);
        return 2;
    }
    const bool location = std::strcmp(argv[1], "location") == 0;
    const std::size_t size = std::stoul(argv[2]);

    // The handler's work is what is measured, not a display's: no X server, no desktop bus.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    PrepareApplication();
    const LoopbackServer server(WholeAnswer(location ? LocationAnswer(size) : EchoAnswer(size)));
    TForm1 form(lookups::Endpoints{server.BaseUrl(), server.BaseUrl(), server.BaseUrl()}, lookups::LocalNow,
                [](const QString &) {});
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    auto *field = form.findChild<QComboBox *>(QStringLiteral("ComboBox_Url"));
    field->setEditText(QStringLiteral("192.0.2.7"));

    const auto start = std::chrono::steady_clock::now();
    form.findChild<QPushButton *>(location ? QStringLiteral("Button3") : QStringLiteral("Button5"))->click();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    std::printf("%.6f %ld\n", took.count(), PeakResidentKiB());
    return 0;
}
