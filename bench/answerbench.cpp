#include "answerbench.h"

#include "locationanswer.h"
#include "sampleanswer.h"

#include <rapidjson/document.h>

namespace {

using RapidJsonDocument = rapidjson::GenericDocument<rapidjson::UTF16<char16_t>>;

// Throughput in characters per second, which stays flat while the time grows linearly.
void CountCharacters(benchmark::State &state, const std::u16string &answer)
{
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(answer.size()));
}

void FormatAnswer(benchmark::State &state, const std::u16string &answer)
{
    if (!std::holds_alternative<lookups::HasText>(lookups::FormatLocationAnswer(answer))) {
        state.SkipWithError("FormatLocationAnswer built no text from the sample answer");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(lookups::FormatLocationAnswer(answer));
    CountCharacters(state, answer);
}

void ParseWithRapidJson(benchmark::State &state, const std::u16string &answer)
{
    if (RapidJsonDocument{}.Parse(answer.c_str()).HasParseError()) {
        state.SkipWithError("RapidJSON cannot read the sample answer");
        return;
    }
    for (auto _ : state) {
        RapidJsonDocument document;
        document.Parse(answer.c_str());
        benchmark::DoNotOptimize(document);
    }
    CountCharacters(state, answer);
}

struct SampleAnswer
{
    std::string name;
    std::string title;
    std::u16string text;
};

} // namespace

std::vector<Comparison> RegisterAnswerBenchmarks()
{
    std::vector<SampleAnswer> samples{{"answer_typical", "answer text, typical", TypicalLocationAnswer()}};
    for (const std::size_t kib : {16, 64, 256, 1024}) {
        const std::string size = kib < 1024 ? std::to_string(kib) + "KiB" : std::to_string(kib / 1024) + "MiB";
        samples.push_back({"answer_" + size, "answer text, " + size, LargeLocationAnswer(kib << 10)});
    }

    std::vector<Comparison> comparisons;
    for (const SampleAnswer &sample : samples) {
        const std::string ours = sample.name + "/FormatLocationAnswer";
        const std::string floor = sample.name + "/RapidJSON";
        WithSpread(benchmark::RegisterBenchmark(ours.c_str(), FormatAnswer, sample.text));
        WithSpread(benchmark::RegisterBenchmark(floor.c_str(), ParseWithRapidJson, sample.text));
        comparisons.push_back({sample.title, ours, floor, "", 3.0});
    }
    return comparisons;
}
