#include <benchmark/benchmark.h>

#include <QString>

#include <string>

#include "sdk/Convert.h"

namespace {

const std::size_t kTextBytes = 1 << 20;

// About 1 MB of three-byte CJK ideographs (U+4E00 to U+9FFF), varied so that no
// branch predictor learns a single pattern.
const std::string& CjkText() {
    static const std::string text = [] {
        std::string s;
        s.reserve(kTextBytes + 4);
        unsigned seed = 12345;
        while (s.size() + 3 <= kTextBytes) {
            seed = seed * 1103515245u + 12345u;
            const unsigned cp = 0x4E00 + (seed >> 8) % (0x9FFF - 0x4E00 + 1);
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return s;
    }();
    return text;
}

const std::string& AsciiText() {
    static const std::string text = [] {
        std::string s;
        s.reserve(kTextBytes);
        const char line[] = "The quick brown fox jumps over the lazy dog 0123456789.\n";
        while (s.size() < kTextBytes) {
            s += line[s.size() % (sizeof line - 1)];
        }
        return s;
    }();
    return text;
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
    Nim(state, CjkText());
}
void BM_QtFromUtf8_Cjk(benchmark::State& state) {
    Qt(state, CjkText());
}
void BM_NimUtf8ToUtf16_Ascii(benchmark::State& state) {
    Nim(state, AsciiText());
}
void BM_QtFromUtf8_Ascii(benchmark::State& state) {
    Qt(state, AsciiText());
}

BENCHMARK(BM_NimUtf8ToUtf16_Cjk);
BENCHMARK(BM_QtFromUtf8_Cjk);
BENCHMARK(BM_NimUtf8ToUtf16_Ascii);
BENCHMARK(BM_QtFromUtf8_Ascii);

}  // namespace

BENCHMARK_MAIN();
