// Speed of the paragraph transformation and of whole-document conversion, in bytes per second.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/corpus.h"
#include "conversion/document.h"
#include "conversion/paragraph.h"
#include "conversion/tag_removal.h"
#include "tests/reference/hostile_inputs.h"
#include "tests/reference/literal_rules.h"

namespace tarvel::bench {
namespace {

constexpr std::size_t kMegabyte = 1 << 20;

// A 20 MB document of ordinary paragraphs, built once.
const std::string& OrdinaryCorpus() {
    static const std::string corpus = OrdinaryDocument(20 * kMegabyte, 1);
    return corpus;
}

// The contents of the corpus's paragraphs, as the document scan hands them over.
const std::vector<std::string_view>& OrdinaryContents() {
    static const std::vector<std::string_view> contents = [] {
        std::vector<std::string_view> found;
        const std::string_view corpus = OrdinaryCorpus();
        for (std::size_t open = corpus.find("<P>"); open != std::string_view::npos;) {
            const std::size_t close = corpus.find("</P>", open);
            found.push_back(corpus.substr(open + 3, close - open - 3));
            open = corpus.find("<P>", close);
        }
        return found;
    }();
    return contents;
}

void BM_TransformParagraph_Ordinary(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    for (const std::string_view content : OrdinaryContents()) bytes += content.size();
    for (auto _ : state) {
        for (const std::string_view content : OrdinaryContents()) {
            benchmark::DoNotOptimize(TransformParagraph(content, width));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TransformParagraph_Ordinary)->ArgName("width")->Arg(110)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_ConvertDocument_Ordinary(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ConvertDocument(OrdinaryCorpus(), {.width = width}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * OrdinaryCorpus().size()));
}
BENCHMARK(BM_ConvertDocument_Ordinary)->ArgName("width")->Arg(110)->Arg(20)->Unit(benchmark::kMillisecond);

// The same document with its paragraphs prepared on 1, 2 and 4 threads, written in order.
void BM_ConvertDocument_OrdinaryJobs(benchmark::State& state) {
    const auto jobs = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        std::size_t written = 0;
        ConvertDocument(OrdinaryCorpus(), [&written](std::string_view piece) { written += piece.size(); },
                        {.width = 110, .jobs = jobs});
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * OrdinaryCorpus().size()));
}
BENCHMARK(BM_ConvertDocument_OrdinaryJobs)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One paragraph of 10 MB at width 20: hundreds of thousands of forced breaks.
void BM_TransformParagraph_Long(benchmark::State& state) {
    const std::string content = OrdinaryParagraphContent(10 * kMegabyte, 2);
    for (auto _ : state) benchmark::DoNotOptimize(TransformParagraph(content, 20));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_TransformParagraph_Long)->Unit(benchmark::kMillisecond);

// Tag removal made hard: distinct tags and tags nested in tags, each tag text one more removal
// (under the plain rules, one more pass over the paragraph).
void BM_TransformParagraph_TagHeavy(benchmark::State& state) {
    const std::string content = TagHeavyContent(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(TransformParagraph(content, 110));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_TransformParagraph_TagHeavy)
    ->ArgName("bytes")
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

// A tag that comes back at iterations 1 to levels, whose chain each of a million copies of it
// in front looks up: the jumps back along the chain make each lookup some logarithm of its
// length in steps.
void BM_RemoveTags_RepeatChains(benchmark::State& state) {
    const std::string content = hostile::RepeatChains(static_cast<std::size_t>(state.range(0)), 1'000'000);
    for (auto _ : state) {
        std::string text = content;
        benchmark::DoNotOptimize(RemoveTagsFromContent(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_RemoveTags_RepeatChains)->ArgName("levels")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same paragraphs through the rules applied step by step, one pass over the paragraph per
// tag text: what the tag removal above saves. Sizes stay small, as the time grows quadratically.
void BM_LiteralRules_TagHeavy(benchmark::State& state) {
    const std::string content = TagHeavyContent(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(literal::TransformParagraph(content, 110));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_LiteralRules_TagHeavy)
    ->ArgName("bytes")
    ->Arg(10 << 10)
    ->Arg(100 << 10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvel::bench

BENCHMARK_MAIN();
