#include <benchmark/benchmark.h>

#include <QString>

#include <cstdint>
#include <string>

#include "sdk/Convert.h"

namespace {

// Texts of three sizes: a long chat message (4 KiB), a large record or history
// answer (64 KiB), and 1 MiB. A UTF-16 unit of std::wstring is 32 bits wide
// here, twice a QChar: at 1 MiB the result no longer fits the core's own
// caches and the conversion waits for the memory its result is written to.
const std::int64_t kSizes[] = {4 << 10, 64 << 10, 1 << 20};

// Three-byte CJK ideographs (U+4E00 to U+9FFF), varied so that no branch
// predictor learns a single pattern.
std::string CjkText(std::size_t bytes) {
    std::string s;
    s.reserve(bytes + 4);
    unsigned seed = 12345;
    while (s.size() + 3 <= bytes) {
        seed = seed * 1103515245u + 12345u;
        const unsigned cp = 0x4E00 + (seed >> 8) % (0x9FFF - 0x4E00 + 1);
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::string AsciiText(std::size_t bytes) {
    std::string s;
    s.reserve(bytes);
    const char line[] = "The quick brown fox jumps over the lazy dog 0123456789.\n";
    while (s.size() < bytes) {
        s += line[s.size() % (sizeof line - 1)];
    }
    return s;
}

void Nim(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        std::wstring out = nim::Utf8ToUtf16(text);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void Qt(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        QString out = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(out.data_ptr());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_NimUtf8ToUtf16_Cjk(benchmark::State& state) {
    Nim(state, CjkText(static_cast<std::size_t>(state.range(0))));
}
void BM_QtFromUtf8_Cjk(benchmark::State& state) {
    Qt(state, CjkText(static_cast<std::size_t>(state.range(0))));
}
void BM_NimUtf8ToUtf16_Ascii(benchmark::State& state) {
    Nim(state, AsciiText(static_cast<std::size_t>(state.range(0))));
}
void BM_QtFromUtf8_Ascii(benchmark::State& state) {
    Qt(state, AsciiText(static_cast<std::size_t>(state.range(0))));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t size : kSizes) {
        b->Arg(size);
    }
}

BENCHMARK(BM_NimUtf8ToUtf16_Cjk)->Apply(Sizes);
BENCHMARK(BM_QtFromUtf8_Cjk)->Apply(Sizes);
BENCHMARK(BM_NimUtf8ToUtf16_Ascii)->Apply(Sizes);
BENCHMARK(BM_QtFromUtf8_Ascii)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
