#include "annotatedtext.h"

#include "addressesintext.h"
#include "lookuplines.h"
#include "utf16text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace {

// A line is taken this much at a time: a line without end takes no more memory.
constexpr std::size_t ChunkSize = 64 * 1024;

// Addresses whose brackets are kept: a log names its busy addresses again and again. Forgotten
// all at once when full, which a log's addresses soon fill again.
constexpr std::size_t RememberedAddresses = 4096;

enum class ReadTo { ChunkEnd, LineEnd, InputEnd };

// Adds to text up to the end of its line, its chunk or the input.
ReadTo ReadSome(std::FILE *input, std::string &text)
{
    while (text.size() < ChunkSize) {
        const int c = std::fgetc(input);
        if (c == EOF)
            return ReadTo::InputEnd;
        text += static_cast<char>(c);
        if (c == '\n')
            return ReadTo::LineEnd;
    }
    return ReadTo::ChunkEnd;
}

class Annotator
{
public:
    Annotator(const LocationFinder &finder, const TerminalOutput &output) : m_finder(finder), m_output(output) {}

    // Writes the bytes of text that are settled, with their addresses' brackets; gives how many.
    std::size_t Write(std::string_view text, bool moreFollows)
    {
        const lookups::AddressScan scan = lookups::FindAddresses(text, moreFollows);
        std::size_t written = 0;
        for (const lookups::FoundAddress &address : scan.found) {
            const std::size_t end = address.start + address.size;
            Put(text.substr(written, end - written));
            Put(Brackets(text.substr(address.start, address.size)));
            written = end;
        }
        Put(text.substr(written, scan.settled - written));
        return scan.settled;
    }

    // The failed lookups in one line, or nothing when there were none.
    QString FailureSummary() const
    {
        if (m_failed == 0)
            return {};
        const QString subject = QStringLiteral("%1 of %2 addresses looked up had no answer, the first %3")
                                    .arg(m_failed)
                                    .arg(m_lookedUp)
                                    .arg(QString::fromStdString(m_firstFailed));
        return FailureLine(subject, m_firstWhy, m_finder.name, m_output);
    }

private:
    void Put(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), m_output.out); }

    const std::string &Brackets(std::string_view address)
    {
        // Found without a copy of the address: a long text names the same ones again and again.
        if (const auto known = m_remembered.find(address); known != m_remembered.end())
            return known->second;
        std::string key(address);
        if (m_remembered.size() >= RememberedAddresses)
            m_remembered.clear();
        ++m_lookedUp;
        const LookupOutcome found = m_finder.find(std::u16string(address.begin(), address.end()));
        std::string brackets;
        if (found) {
            brackets = FromUtf16(lookups::BracketedFacts(*found)).toStdString();
        } else if (m_failed++ == 0) {
            m_firstFailed = key;
            m_firstWhy = Why(found.Error());
        }
        return m_remembered.emplace(std::move(key), std::move(brackets)).first->second;
    }

    const LocationFinder &m_finder;
    const TerminalOutput &m_output;
    // Looked up by a view of the text.
    struct TextHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> m_remembered;
    std::size_t m_lookedUp = 0;
    std::size_t m_failed = 0;
    std::string m_firstFailed;
    std::string m_firstWhy;
};

} // namespace

int AnnotateText(std::FILE *input, const LocationFinder &finder, const TerminalOutput &output)
{
    Annotator annotator(finder, output);
    std::string text; // what is not yet written: the chunk read, after what the last left unsettled
    ReadTo end = ReadTo::ChunkEnd;
    int readError = 0;
    while (end != ReadTo::InputEnd) {
        end = ReadSome(input, text);
        if (end == ReadTo::InputEnd && std::ferror(input) != 0)
            readError = errno;
        text.erase(0, annotator.Write(text, end == ReadTo::ChunkEnd));
        const bool lineDone = end != ReadTo::ChunkEnd;
        if ((lineDone && std::fflush(output.out) != 0) || std::ferror(output.out) != 0) {
            std::fprintf(output.errors, "quellory: the answers cannot be written: %s\n", std::strerror(errno));
            return SomeFailed;
        }
    }
    if (readError != 0) {
        std::fprintf(output.errors, "quellory: the text cannot be read: %s\n", std::strerror(readError));
        return SomeFailed;
    }
    const QString failures = annotator.FailureSummary();
    std::fputs(failures.toUtf8().constData(), output.errors);
    return failures.isEmpty() ? AllAnswered : SomeFailed;
}
