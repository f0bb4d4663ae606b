/*
 * Measures FormatLocationAnswer and, as its floor, a RapidJSON parse whose handler ignores what it
 * is told, on the same sample texts. Each benchmark body first makes one untimed call, which
 * checks the sample and yields the memory peak, and then times repeated calls. Registration
 * returns comparisons that refer to the benchmarks by name.
 */
#include "answerbench.h"

#include "jsonitems.h"
#include "locationanswer.h"
#include "memorymeter.h"
#include "sampleanswer.h"

#include <rapidjson/reader.h>

#include <array>

namespace {

using Utf16 = rapidjson::UTF16<char16_t>;

// The _KiB ending makes the reporter print these counters in KiB.
constexpr const char *AddedCounter = "added_KiB";
constexpr const char *KeptCounter = "kept_KiB";
constexpr double BytesPerKiB = 1024;

// RapidJSON's stack, counted like everything else the benchmark program allocates.
struct CountedAllocator
{
    // Tells RapidJSON that blocks have to be given back through Free.
    static constexpr bool kNeedFree = true;
    void *Malloc(std::size_t size) { return size == 0 ? nullptr : memorymeter::TrackedMalloc(size); }
    void *Realloc(void *block, std::size_t, std::size_t size)
    {
        if (size != 0)
            return memorymeter::TrackedRealloc(block, size);
        memorymeter::TrackedFree(block);
        return nullptr;
    }
    static void Free(void *block) { memorymeter::TrackedFree(block); }
};

// Reading without building anything: what every reader of the whole text has to do.
bool ReadWithRapidJson(const std::u16string &answer)
{
    // The stream takes a null character for its end, which c_str() supplies.
    rapidjson::GenericStringStream<Utf16> stream(answer.c_str());
    rapidjson::BaseReaderHandler<Utf16> handler;
    rapidjson::GenericReader<Utf16, Utf16, CountedAllocator> reader;
    return !reader.Parse(stream, handler).IsError();
}

// The text forms of the items that the display text is made of: "data" at positions 0, 2, 4, 6, 10, 12.
std::size_t KeptCharacters(const std::u16string &answer)
{
    const std::optional<JsonItems> read = ReadJsonItems(answer);
    if (!read)
        return 0;
    // If no member matches, data stays 0 and the positions below are taken from the same list that
    // is searched here.
    std::size_t data = 0;
    for (const std::size_t member : read->ItemsOf(0)) {
        if (read->ItemTextForm(member).starts_with(u"\"data\":")) {
            data = member;
            break;
        }
    }
    const std::vector<std::size_t> items = read->ItemsOf(data);
    std::size_t kept = 0;
    // A position past the end adds nothing: with 7 items, positions 0, 2, 4 and 6 count, while 10
    // and 12 add 0.
    for (const std::size_t position : {0, 2, 4, 6, 10, 12})
        kept += position < items.size() ? read->ItemTextForm(items[position]).size() : 0;
    return kept;
}

// Throughput in characters per second, which stays flat while the time grows linearly.
void CountCharacters(benchmark::State &state, const std::u16string &answer)
{
    // Has to follow the timed loop, since iterations() is 0 before it. 1,000 iterations over 2,000
    // characters make 2,000,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(answer.size()));
}

void FormatAnswer(benchmark::State &state, const std::u16string &answer)
{
    memorymeter::StartPeak();
    if (!std::holds_alternative<lookups::HasText>(lookups::FormatLocationAnswer(answer))) {
        state.SkipWithError("FormatLocationAnswer built no text from the sample answer");
        return;
    }
    // Read before KeptCharacters runs, whose own allocations could raise the peak.
    state.counters[AddedCounter] = static_cast<double>(memorymeter::AddedPeak()) / BytesPerKiB;
    // UTF-16 takes two bytes for each unit: 51,200 of them are 102,400 bytes, or 100 KiB.
    state.counters[KeptCounter] = static_cast<double>(KeptCharacters(answer) * sizeof(char16_t)) / BytesPerKiB;
    // DoNotOptimize makes the result count as used, so that the call cannot be optimized away.
    // Destroying the result is part of the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(lookups::FormatLocationAnswer(answer));
    CountCharacters(state, answer);
}

void ReadAnswerWithRapidJson(benchmark::State &state, const std::u16string &answer)
{
    memorymeter::StartPeak();
    if (!ReadWithRapidJson(answer)) {
        state.SkipWithError("RapidJSON cannot read the sample answer");
        return;
    }
    state.counters[AddedCounter] = static_cast<double>(memorymeter::AddedPeak()) / BytesPerKiB;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadWithRapidJson(answer));
    CountCharacters(state, answer);
}

struct SampleAnswer
{
    std::string name;
    std::string title;
    std::u16string text;
};

constexpr std::size_t MiB = std::size_t{1} << 20;

} // namespace

std::vector<Comparison> RegisterAnswerBenchmarks()
{
    const SampleAnswer samples[] = {
        {"answer_typical", "answer text, typical", TypicalLocationAnswer()},
        {"answer_numbers_1MiB", "answer text, 1 MiB of small numbers", SmallNumbersAnswer(MiB)},
        {"answer_numbers_16MiB", "answer text, 16 MiB of small numbers", SmallNumbersAnswer(16 * MiB)},
        {"answer_objects_1MiB", "answer text, 1 MiB of small nested objects", SmallObjectsAnswer(MiB)},
        {"answer_strings_1MiB", "answer text, 1 MiB of long strings", LongStringsAnswer(MiB)},
        {"answer_shown_1MiB", "answer text, 1 MiB mostly in the shown items", LargeLocationAnswer(MiB)},
    };

    std::vector<Comparison> comparisons;
    for (const SampleAnswer &sample : samples) {
        // The reporter finds the figures by these exact names, so registration and comparison have
        // to share them.
        const std::string ours = sample.name + "/FormatLocationAnswer";
        const std::string floor = sample.name + "/RapidJSON_SAX";
        // RegisterBenchmark keeps its own copy of the text, so the benchmark can run after samples
        // is gone.
        WithSpread(benchmark::RegisterBenchmark(ours.c_str(), FormatAnswer, sample.text));
        WithSpread(benchmark::RegisterBenchmark(floor.c_str(), ReadAnswerWithRapidJson, sample.text));
        // The empty counter compares the times, which may be up to three times the floor's.
        comparisons.push_back({sample.title, ours, floor, "", 3.0});
        // Both names are the same benchmark here: its added_KiB is set against its own kept_KiB,
        // and the ratio is shown without a target.
        comparisons.push_back({sample.title + ": memory one call adds, beside the shown items' text forms", ours, ours,
                               AddedCounter, std::nullopt, KeptCounter});
    }
    return comparisons;
}
