// Loading rules sets: the default set in its text and binary forms, and
// generated sets of about 1 MB that show the load grows linearly.
#include <benchmark/benchmark.h>

#include <string>

#include "core/ByteStream.h"
#include "core/FileHelpers.h"
#include "rules/Unitset.h"
// The binary form has no writer outside the tests; the tests' one serves here.
#include "rules/RulesTestData.cpp"
#include "rules/UnitsetFiles.cpp"

namespace {

const CString kDefaultName = L"Official 1900-2030.Pellwick.unitset";
constexpr size_t kGeneratedBytes = 1 << 20;

CString DefaultPath() { return CString(std::string(QEL_SOURCE_DIR "/data/Unitsets/")) + kDefaultName; }

const std::string& DefaultText() {
    static const std::string text = ReadAnsiTextFile(DefaultPath());
    return text;
}

// The default set with the contents of its Units and Buildings lists repeated
// until the file holds about 1 MB.
std::string GeneratedText() {
    std::string text = DefaultText();
    const auto repeatInner = [&text](const std::string& open, const std::string& close, size_t times) {
        const size_t start = text.find(open) + open.size();
        const size_t end = text.find(close, start);
        const std::string inner = text.substr(start, end - start);
        std::string grown;
        for (size_t i = 0; i < times; ++i) grown += inner;
        text.replace(start, end - start, grown);
    };
    const size_t times = kGeneratedBytes / text.size() + 1;
    repeatInner("<Units>", "</Units>", times);
    repeatInner("<Buildings>", "</Buildings>", times);
    return text;
}

// The default set with 1 MB of empty buildings.
std::string EmptyBuildingsText() {
    std::string text = DefaultText();
    const std::string open = "<Buildings>";
    std::string empty;
    while (empty.size() < kGeneratedBytes) empty += "<Building></Building>\n";
    text.insert(text.find(open) + open.size(), empty);
    return text;
}

void LoadText(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        CUnitset set;
        if (!set.LoadFromText(text, kDefaultName)) state.SkipWithError("the set did not load");
        benchmark::DoNotOptimize(set.GetUnitTemplates().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LoadDefaultText(benchmark::State& state) { LoadText(state, DefaultText()); }
void BM_LoadGenerated1MBText(benchmark::State& state) { LoadText(state, GeneratedText()); }
void BM_LoadEmptyBuildings1MBText(benchmark::State& state) { LoadText(state, EmptyBuildingsText()); }

void BM_LoadDefaultBinary(benchmark::State& state) {
    CUnitset text;
    if (!text.LoadFromText(DefaultText(), kDefaultName)) {
        state.SkipWithError("the default set did not load");
        return;
    }
    unitsettest::UnitsetSetup desc;
    unitsettest::BinaryExtras extras;
    unitsettest::DescribeUnitset(text, desc, extras);
    CByteStream stream;
    unitsettest::WriteUnitsetBinary(stream, desc, extras);
    for (auto _ : state) {
        stream.SetPosition(0);
        CUnitset set;
        if (!set.ReadBinaryStream(stream)) state.SkipWithError("the binary set did not load");
        benchmark::DoNotOptimize(set.GetUnitTemplates().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stream.GetLength());
}

}  // namespace

BENCHMARK(BM_LoadDefaultText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDefaultBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGenerated1MBText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEmptyBuildings1MBText)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
