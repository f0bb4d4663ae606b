#include "terminallookups.h"

#include "addresstext.h"
#include "failurereport.h"
#include "inputorder.h"
#include "listbatch.h"
#include "listinput.h"
#include "locationquery.h"
#include "lookuplines.h"
#include "publicaddress.h"
#include "utf16text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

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

std::string Why(const LookupFailure &failure)
{
    if (const auto *request = std::get_if<lookups::FailedRequest>(&failure))
        return lookups::Describe(*request);
    return std::get<quellory::Failure>(failure).why;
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

constexpr std::string_view NotAnAddress = "not an IPv4 or IPv6 address";

// A line of the list without the blanks around it, as a single address is taken too.
struct ListLine
{
    QString text;
    bool cut = false; // longer than ListInput::LongestLineKept
};

// The address that a line of the list gives, without the blanks around it; nothing for a blank line
// or one that begins with "#".
std::optional<ListLine> ListedAddress(const ListInput::Line &line)
{
    const QString address = QString::fromUtf8(line.text.data(), qsizetype(line.text.size())).trimmed();
    if (address.isEmpty() || address.startsWith(u'#'))
        return std::nullopt;
    return ListLine{address, line.cut};
}

// The same for a line of ASCII alone, which is almost every line of a list, taken with no copy: the
// line without its blanks, or nothing where it holds other bytes too.
std::optional<std::string_view> AsciiLineTrimmed(std::string_view line)
{
    if (!std::ranges::all_of(line, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return std::nullopt;
    const auto isBlank = [](char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); };
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
    return line;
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
        answer.error = "the line is longer than " + std::to_string(ListInput::LongestLineKept) + " bytes";
        return answer;
    }
    std::optional<std::u16string> address = lookups::UsualAddressText(answer.address);
    if (!address) {
        answer.error = NotAnAddress;
        return answer;
    }
    // The line gives the address as the service writes it back, whichever way IPv6 was written.
    answer.address = std::move(*address);
    LookupOutcome found = finder.find(answer.address);
    if (found)
        answer.facts = std::move(found).Value();
    else
        answer.error = Why(found.Error());
    return answer;
}

// "1,200 looked up, 3 failed", rewritten in place at most ten times a second.
class ProgressLine
{
public:
    explicit ProgressLine(std::FILE *stream, bool shown) : m_stream(stream), m_shown(shown) {}

    void Count(std::size_t answered, std::size_t failed)
    {
        m_done += answered + failed;
        m_failed += failed;
        if (!m_shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_shownAt < std::chrono::milliseconds(100))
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
    std::size_t Done() const { return m_done; }

private:
    std::FILE *m_stream;
    bool m_shown;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_shownAt{};
};

// A list's answer lines, written out a large block at a time: once the block is full, and whenever
// the list waits for its input, so that a live list keeps streaming.
class AnswerBlock
{
public:
    AnswerBlock(const TerminalOutput &output, ProgressLine &progress, FailureReport &failures)
        : m_output(output), m_progress(progress), m_failures(failures),
          // The progress line and the answers on one terminal: each answer line starts where the progress was.
          m_answersOnTerminal(output.progress && isatty(fileno(output.out)) == 1)
    {
        m_lines.reserve(2 * Bytes);
    }

    // Where the answer lines are added, in UTF-8, each with its line break.
    std::string &Lines() { return m_lines; }

    // Answer lines added, their lookups counted.
    void Added(std::size_t answered, std::size_t failed)
    {
        m_progress.Count(answered, failed);
        if (m_lines.size() >= Bytes)
            WriteOut();
    }

    void Add(const ListedAnswer &answer, bool json)
    {
        const lookups::ShownFacts *facts = answer.facts ? &*answer.facts : nullptr;
        m_lines += FromUtf16(lookups::ListedLine(answer.address, facts, answer.error, json)).toUtf8().toStdString();
        m_lines += '\n';
        if (facts == nullptr)
            m_failures.Failed(answer.address, answer.error, FailureReport::Clock::now());
        Added(facts ? 1 : 0, facts ? 0 : 1);
    }

    // Writes out what the block holds; a list whose answers cannot be written ends here.
    void WriteOut()
    {
        if (m_answersOnTerminal && !m_lines.empty())
            m_progress.Erase();
        std::fwrite(m_lines.data(), 1, m_lines.size(), m_output.out);
        m_lines.clear();
        if (!Delivered(m_output))
            EndUndelivered(m_output);
    }

private:
    static constexpr std::size_t Bytes = std::size_t{64} << 10;

    const TerminalOutput &m_output;
    ProgressLine &m_progress;
    FailureReport &m_failures;
    const bool m_answersOnTerminal;
    std::string m_lines;
};

// A list answered by the service, up to jobs lookups at once; it ends early, and says so, once the
// service is gone.
bool AnswerFromService(ListInput &input, unsigned jobs, const LocationFinder &finder, bool json, AnswerBlock &answers)
{
    bool gone = false;
    const std::function<std::optional<ListLine>()> next = [&]() -> std::optional<ListLine> {
        // No address is taken once the service is gone: the answers known so far are still written.
        while (!(gone = finder.reach->Gone(ServiceReach::Clock::now()))) {
            const std::optional<ListInput::Line> line = input.Next();
            if (!line)
                break;
            if (std::optional<ListLine> address = ListedAddress(*line))
                return address;
        }
        return std::nullopt;
    };
    const std::function<ListedAnswer(const ListLine &)> work = [&finder](const ListLine &line) {
        return LookUpListed(line, finder);
    };
    const std::function<void(ListedAnswer &)> writeResult = [&](ListedAnswer &answer) { answers.Add(answer, json); };
    // Every answer known so far goes out while the input waits for its next line.
    const std::function<void()> caughtUp = [&answers] { answers.WriteOut(); };
    lookups::RunInInputOrder(jobs, next, work, writeResult, caughtUp);
    return !gone;
}

// The facts of address from the service at location, asked again after a rate limit (429) and while
// the service takes no connection, for as long as reach allows.
LookupOutcome FindFromService(const std::u16string &location, const std::u16string &address,
                              const lookups::RequestLimits &limits, ServiceReach &reach)
{
    // Each job of a list keeps its connection to the service from one address to the next.
    thread_local lookups::RequestSession session;
    ServiceReach::Clock::duration waited{};
    for (int attempt = 1;; ++attempt) {
        std::this_thread::sleep_until(reach.Turn(ServiceReach::Clock::now()));
        const auto began = ServiceReach::Clock::now();
        auto found = lookups::LookUpLocation(session, location, address, limits);
        const auto now = ServiceReach::Clock::now();
        const auto *failure = found ? nullptr : std::get_if<lookups::FailedRequest>(&found.Error());
        if (failure != nullptr && ServiceReach::NotReached(*failure))
            reach.Missed(began);
        else
            reach.Reached(now);
        if (found) {
            if (!lookups::NamesAPlace(*found))
                return LookupFailure{quellory::Failure{std::string(lookups::NoPlace)}};
            return std::move(found).Value();
        }
        if (failure == nullptr)
            return LookupFailure{quellory::Failure{"the service's answer holds no location"}};
        if (failure->allowedRate)
            reach.HoldTo(*failure->allowedRate);
        const auto wait = reach.WaitBeforeAgain(*failure, attempt, waited, now);
        if (!wait && waited == ServiceReach::Clock::duration::zero())
            return LookupFailure{*failure};
        if (!wait)
            return LookupFailure{quellory::Failure{
                lookups::Describe(*failure) + ", still after " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) + " s of waiting"}};
        std::this_thread::sleep_for(*wait);
        waited += *wait;
    }
}

// What the lines of a batch came to: the lines of addresses that the data answered, and among them,
// where they go, the answers of every other line.
struct AnsweredBatch
{
    struct Other
    {
        std::size_t at;       // where among the lines it goes
        std::size_t answered; // the lines before it
        ListedAnswer answer;
    };

    std::string lines;
    std::size_t answered = 0;
    std::vector<Other> others;
};

AnsweredBatch AnswerBatch(const ListBatch &batch, const lookups::OfflineData::ListLines &lines,
                          const LocationFinder &finder)
{
    AnsweredBatch answers;
    for (std::size_t index = 0; index < batch.Size(); ++index) {
        const ListInput::Line line = batch.At(index);
        if (const std::optional<std::string_view> ascii = line.cut ? std::nullopt : AsciiLineTrimmed(line.text)) {
            if (ascii->empty() || ascii->starts_with('#'))
                continue;
            if (lines.Append(*ascii, answers.lines)) {
                ++answers.answered;
                continue;
            }
        }
        // Any other line, and an address that the data cannot answer, says why as the service's lookups do.
        if (const std::optional<ListLine> address = ListedAddress(line))
            answers.others.push_back({answers.lines.size(), answers.answered, LookUpListed(*address, finder)});
    }
    return answers;
}

void WriteBatch(const AnsweredBatch &batch, bool json, AnswerBlock &answers)
{
    std::size_t written = 0;
    std::size_t counted = 0;
    for (const AnsweredBatch::Other &other : batch.others) {
        answers.Lines().append(batch.lines, written, other.at - written);
        answers.Added(other.answered - counted, 0);
        answers.Add(other.answer, json);
        written = other.at;
        counted = other.answered;
    }
    answers.Lines().append(batch.lines, written);
    answers.Added(batch.answered - counted, 0);
}

// A list answered from a data file a batch of lines at a time. With two hands, one batch is answered
// on another thread while the next is read and answered here: a lookup costs far less than handing
// its address over, a batch far more.
void AnswerFromData(ListInput &input, const lookups::OfflineData &data, const LocationFinder &finder, bool json,
                    unsigned hands, AnswerBlock &answers)
{
    const lookups::OfflineData::ListLines lines(data, json);
    ListBatch inHand;
    std::optional<std::future<AnsweredBatch>> handed; // read before the batch in hand
    const auto answerAll = [&] {
        const AnsweredBatch own = AnswerBatch(inHand, lines, finder);
        inHand = {};
        if (handed) {
            WriteBatch(handed->get(), json, answers);
            handed.reset();
        }
        WriteBatch(own, json, answers);
    };
    // A live list's answers go out whenever its input waits.
    const std::function<void()> waiting = [&] {
        answerAll();
        answers.WriteOut();
    };
    while (const std::optional<ListInput::Line> line = input.Next(waiting)) {
        inHand.Add(*line);
        if (!inHand.Full())
            continue;
        if (hands > 1 && !handed) {
            handed = std::async(std::launch::async, [batch = std::move(inHand), &lines, &finder] {
                return AnswerBatch(batch, lines, finder);
            });
            inHand = {};
        } else {
            answerAll();
        }
    }
    answerAll();
}

} // namespace

lookups::RequestLimits TerminalLimits(std::chrono::seconds timeout, lookups::RequestLimits limits)
{
    limits.cutShortBodyFails = true;
    limits.totalTimeout = timeout;
    limits.connectTimeout = std::min<std::chrono::milliseconds>(limits.connectTimeout, timeout);
    return limits;
}

LocationFinder ServiceFinder(const lookups::Endpoints &service, std::chrono::seconds timeout, bool stream)
{
    using namespace std::chrono_literals;
    auto reach = std::make_shared<ServiceReach>(stream ? std::max<ServiceReach::Clock::duration>(2 * timeout, 3s)
                                                       : ServiceReach::Clock::duration::zero());
    return {[location = service.location, limits = TerminalLimits(timeout), reach](const std::u16string &address) {
                return FindFromService(location, address, limits, *reach);
            },
            QStringLiteral("service ") + FromUtf16(service.location), nullptr, reach};
}

LocationFinder DataFinder(const lookups::OfflineData &data, const QString &file)
{
    return {[&data](const std::u16string &address) -> LookupOutcome {
                auto facts = data.LookUp(address);
                if (!facts)
                    return LookupFailure{std::move(facts).TakeFailure()};
                return std::move(facts).Value();
            },
            QStringLiteral("data ") + file, &data, nullptr};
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
        const LookupOutcome found = finder.find(address);
        const lookups::ShownFacts *shown = found ? &*found : nullptr;
        const std::string why = found ? std::string() : Why(found.Error());
        if (shown == nullptr) {
            Write(output.errors, FailureLine(FromUtf16(address), why, finder.name, output));
            status = SomeFailed;
        }
        // One address alone is shown as the window shows it: nothing where it failed.
        const bool windowLines = one && !output.json;
        if (windowLines && shown == nullptr)
            break;
        Write(output.out, windowLines ? FromUtf16(lookups::TerminalLines(address, *shown))
                                      : FromUtf16(lookups::ListedLine(address, shown, why, output.json)) + u'\n');
        if (!Delivered(output))
            return SomeFailed;
    }
    return status;
}

int LookUpAddressList(int input, unsigned jobs, const LocationFinder &finder, const TerminalOutput &output)
{
    ListInput lines(input);
    ProgressLine progress(output.errors, output.progress);
    FailureReport failures(
        output.errors,
        [&](std::u16string_view address, const std::string &why) {
            return FailureLine(FromUtf16(address), why, finder.name, output);
        },
        [&progress] { progress.Erase(); });
    AnswerBlock answers(output, progress, failures);
    const bool reachable = finder.data != nullptr
                               ? (AnswerFromData(lines, *finder.data, finder, output.json, jobs, answers), true)
                               : AnswerFromService(lines, jobs, finder, output.json, answers);
    answers.WriteOut();
    failures.End(progress.Done());
    progress.Erase();
    if (!reachable) {
        std::fputs(FailureLine(QStringLiteral("the list ends after %1 addresses").arg(progress.Done()),
                               "the service could not be reached for several seconds", finder.name, output)
                       .toUtf8()
                       .constData(),
                   output.errors);
        return SomeFailed;
    }
    if (lines.ReadError() != 0) {
        std::fprintf(output.errors, "quellory: the list of addresses cannot be read: %s\n",
                     std::strerror(lines.ReadError()));
        return SomeFailed;
    }
    return progress.Failed() == 0 ? AllAnswered : SomeFailed;
}

int LookUpOwnAddress(const lookups::Endpoints &service, std::chrono::seconds timeout, const TerminalOutput &output)
{
    const auto answer = lookups::LookUpPublicAddress(service.echo, lookups::LocalNow(),
                                                     TerminalLimits(timeout, lookups::EchoRequestLimits));
    const std::optional<std::u16string> address = answer ? lookups::EchoedAddress(*answer) : std::nullopt;
    if (address) {
        Write(output.out, FromUtf16(output.json ? lookups::JsonAddressLine(*address) : *address) + u'\n');
        return Delivered(output) ? AllAnswered : SomeFailed;
    }
    const auto *failure = answer ? nullptr : std::get_if<lookups::FailedRequest>(&answer.Error());
    const std::string why = failure  ? lookups::Describe(*failure)
                            : answer ? "the answer is not an address"
                                     : "the service's answer is empty";
    Write(output.errors, FailureLine(QStringLiteral("own address"), why,
                                     QStringLiteral("service ") + FromUtf16(service.echo), output));
    if (output.json)
        Write(output.out, FromUtf16(lookups::JsonFailureLine(u"", why)) + u'\n');
    return SomeFailed;
}
