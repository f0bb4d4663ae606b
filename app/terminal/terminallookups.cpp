#include "terminallookups.h"

#include "addresstext.h"
#include "inputorder.h"
#include "locationquery.h"
#include "lookuplines.h"
#include "publicaddress.h"
#include "utf16text.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace {

// What the terminal prints is taken as fact by scripts: an answer cut short fails.
constexpr lookups::RequestLimits Strictly(lookups::RequestLimits limits)
{
    limits.cutShortBodyFails = true;
    return limits;
}

void Write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

// Whatever was written to the answers' stream reached it; when not, one line says why.
bool Delivered(const TerminalOutput &output)
{
    if (std::fflush(output.out) == 0 && std::ferror(output.out) == 0)
        return true;
    std::fprintf(output.errors, "quellory: the answers cannot be written: %s\n", std::strerror(errno));
    return false;
}

// A list whose answers can no longer be written ends at once, with no further lookup: a job may be
// waiting for the next input line, which may never come.
[[noreturn]] void EndUndelivered(const TerminalOutput &output)
{
    std::fflush(output.errors);
    std::_Exit(SomeFailed);
}

} // namespace

std::string Why(const Facts &facts)
{
    if (const auto *failure = std::get_if<lookups::FailedRequest>(&facts))
        return lookups::Describe(*failure);
    return std::get<quellory::Failure>(facts).why;
}

QString FailureLine(const QString &subject, const std::string &why, const QString &askedWhere,
                    const TerminalOutput &output)
{
    const QString hint = output.builtInService
                             ? QStringLiteral("; choose a service with --service URL or QUELLORY_SERVICE (see --help)")
                             : QString();
    return QStringLiteral("quellory: %1: %2 (%3)%4\n").arg(subject, QString::fromStdString(why), askedWhere, hint);
}

namespace {

// One answer among several: tab-separated, or one JSON object; without facts, empty fields, or why.
std::u16string ListedLine(std::u16string_view address, const lookups::ShownFacts *facts, std::string_view error,
                          bool json)
{
    if (!json)
        return lookups::TabSeparatedLine(address, facts);
    if (facts != nullptr)
        return lookups::JsonFactsLine(address, *facts);
    return lookups::JsonFailureLine(address, error);
}

constexpr std::string_view NotAnAddress = "not an IPv4 or IPv6 address";

// An address with blanks around it is far shorter; of a longer line only this much is kept, so that
// a line without end cannot fill the memory. It is refused in its place, and its output line shows
// its start: never is it cut into an address.
constexpr qsizetype LongestLineKept = 1024;

// A line of the list without the blanks around it, as a single address is taken too.
struct ListLine
{
    QString text;
    bool cut = false; // longer than LongestLineKept
};

// The next address of the list, past blank and "#" lines.
std::optional<ListLine> NextAddress(std::FILE *input)
{
    QByteArray line;
    for (;;) {
        line.clear();
        bool cut = false;
        int c;
        while ((c = std::fgetc(input)) != EOF && c != '\n') {
            if (line.size() < LongestLineKept)
                line += static_cast<char>(c);
            else
                cut = true;
        }
        if (c == EOF && line.isEmpty())
            return std::nullopt;
        const QString address = QString::fromUtf8(line).trimmed();
        if (!address.isEmpty() && !address.startsWith(u'#'))
            return ListLine{address, cut};
    }
}

// One address of a list, and what its lookup came to: its facts, or why there are none.
struct ListedAnswer
{
    std::u16string address;
    std::optional<lookups::ShownFacts> facts;
    std::string error;
};

ListedAnswer LookUpListed(const ListLine &line, const LocationFinder &finder)
{
    ListedAnswer answer{line.text.toStdU16String(), std::nullopt, {}};
    if (line.cut) {
        answer.error = "the line is longer than " + std::to_string(LongestLineKept) + " bytes";
        return answer;
    }
    std::optional<std::u16string> address = lookups::UsualAddressText(answer.address);
    if (!address) {
        answer.error = NotAnAddress;
        return answer;
    }
    // The line gives the address as the service writes it back, whichever way IPv6 was written.
    answer.address = std::move(*address);
    Facts facts = finder.find(answer.address);
    if (auto *shown = std::get_if<lookups::ShownFacts>(&facts))
        answer.facts = std::move(*shown);
    else
        answer.error = Why(facts);
    return answer;
}

// "1,200 looked up, 3 failed", rewritten in place at most ten times a second.
class ProgressLine
{
public:
    explicit ProgressLine(std::FILE *stream, bool shown) : m_stream(stream), m_shown(shown) {}

    void Count(bool failed)
    {
        ++m_done;
        m_failed += failed ? 1 : 0;
        const auto now = std::chrono::steady_clock::now();
        if (!m_shown || now - m_shownAt < std::chrono::milliseconds(100))
            return;
        m_shownAt = now;
        std::fprintf(m_stream, "\r%zu looked up, %zu failed", m_done, m_failed);
        std::fflush(m_stream);
        m_drawn = true;
    }

    ~ProgressLine() { Erase(); } // the line goes once the answers are all out

    // Takes the line off the terminal, so that an answer written to the same terminal starts clean.
    void Erase()
    {
        if (m_drawn) {
            std::fputs("\r\033[K", m_stream);
            m_drawn = false;
        }
    }

    std::size_t Failed() const { return m_failed; }

private:
    std::FILE *m_stream;
    bool m_shown;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_shownAt{};
};

} // namespace

LocationFinder ServiceFinder(const lookups::Endpoints &service)
{
    return {[location = service.location](const std::u16string &address) -> Facts {
                // Each job of a list keeps its connection to the service from one address to the next.
                thread_local lookups::RequestSession session;
                auto facts = lookups::LookUpLocation(session, location, address, Strictly({}));
                if (auto *shown = std::get_if<lookups::ShownFacts>(&facts))
                    return std::move(*shown);
                if (auto *failure = std::get_if<lookups::FailedRequest>(&facts))
                    return *failure;
                return quellory::Failure{"the service's answer holds no location"};
            },
            QStringLiteral("service ") + FromUtf16(service.location)};
}

LocationFinder DataFinder(const lookups::OfflineData &data, const QString &file)
{
    return {[&data](const std::u16string &address) -> Facts {
                auto facts = data.LookUp(address);
                if (!facts)
                    return std::move(facts).TakeFailure();
                return std::move(*facts);
            },
            QStringLiteral("data ") + file};
}

int LookUpAddresses(const QStringList &given, const LocationFinder &finder, const TerminalOutput &output)
{
    // Every address is checked before the first request: a typo among them asks nothing.
    std::vector<std::u16string> addresses;
    for (const QString &text : given) {
        // Blanks around it count for nothing, as in a list.
        std::optional<std::u16string> usual = lookups::UsualAddressText(text.trimmed().toStdU16String());
        if (!usual) {
            Write(output.errors, QStringLiteral("quellory: \"%1\": %2\n").arg(text, QLatin1StringView(NotAnAddress)));
            return BadAddress;
        }
        addresses.push_back(std::move(*usual));
    }
    const bool one = addresses.size() == 1;
    int status = AllAnswered;
    for (const std::u16string &address : addresses) {
        const Facts facts = finder.find(address);
        const auto *shown = std::get_if<lookups::ShownFacts>(&facts);
        const std::string why = shown == nullptr ? Why(facts) : std::string();
        if (shown == nullptr) {
            Write(output.errors, FailureLine(FromUtf16(address), why, finder.name, output));
            status = SomeFailed;
        }
        // One address alone is shown as the window shows it: nothing where it failed.
        const bool windowLines = one && !output.json;
        if (windowLines && shown == nullptr)
            break;
        Write(output.out, windowLines ? FromUtf16(lookups::TerminalLines(*shown))
                                      : FromUtf16(ListedLine(address, shown, why, output.json)) + u'\n');
        if (!Delivered(output))
            return SomeFailed;
    }
    return status;
}

int LookUpAddressList(std::FILE *input, unsigned jobs, const LocationFinder &finder, const TerminalOutput &output)
{
    ProgressLine progress(output.errors, output.progress);
    // The progress line and the answers on one terminal: each answer line starts where the progress was.
    const bool answersOnTerminal = output.progress && isatty(fileno(output.out)) == 1;
    int readError = 0;
    const std::function<std::optional<ListLine>()> next = [input, &readError] {
        std::optional<ListLine> address = NextAddress(input);
        if (!address && std::ferror(input) != 0)
            readError = errno;
        return address;
    };
    const std::function<ListedAnswer(const ListLine &)> work = [&finder](const ListLine &line) {
        return LookUpListed(line, finder);
    };
    const std::function<void(ListedAnswer &)> writeResult = [&](ListedAnswer &answer) {
        const lookups::ShownFacts *facts = answer.facts ? &*answer.facts : nullptr;
        if (answersOnTerminal)
            progress.Erase();
        Write(output.out, FromUtf16(ListedLine(answer.address, facts, answer.error, output.json)) + u'\n');
        if (std::ferror(output.out) != 0 && !Delivered(output))
            EndUndelivered(output);
        progress.Count(facts == nullptr);
    };
    // Every answer known so far goes out while the input waits for its next line.
    const std::function<void()> caughtUp = [&output] {
        if (!Delivered(output))
            EndUndelivered(output);
    };
    lookups::RunInInputOrder(jobs, next, work, writeResult, caughtUp);
    if (!Delivered(output))
        return SomeFailed;
    if (readError != 0) {
        progress.Erase();
        std::fprintf(output.errors, "quellory: the list of addresses cannot be read: %s\n", std::strerror(readError));
        return SomeFailed;
    }
    return progress.Failed() == 0 ? AllAnswered : SomeFailed;
}

int LookUpOwnAddress(const lookups::Endpoints &service, const TerminalOutput &output)
{
    const auto answer =
        lookups::LookUpPublicAddress(service.echo, lookups::LocalNow(), Strictly(lookups::EchoRequestLimits));
    const auto *text = std::get_if<std::u16string>(&answer);
    const std::optional<std::u16string> address = text ? lookups::EchoedAddress(*text) : std::nullopt;
    if (address) {
        Write(output.out, FromUtf16(output.json ? lookups::JsonAddressLine(*address) : *address) + u'\n');
        return Delivered(output) ? AllAnswered : SomeFailed;
    }
    const auto *failure = std::get_if<lookups::FailedRequest>(&answer);
    const std::string why = failure ? lookups::Describe(*failure)
                            : text  ? "the answer is not an address"
                                    : "the service's answer is empty";
    Write(output.errors, FailureLine(QStringLiteral("own address"), why,
                                     QStringLiteral("service ") + FromUtf16(service.echo), output));
    return SomeFailed;
}
