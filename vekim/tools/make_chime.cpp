// Writes the new-message sound: a soft two-note chime, 16-bit mono PCM WAV,
// a little under half a second. Run at build time; takes the output path.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 0.45;
constexpr double kPi = 3.14159265358979323846;

// One struck note: a quick rise, then an exponential fade, with a quiet
// octave above for a bell-like colour.
double note(double frequency, double start, double t) {
    const double u = t - start;
    if (u < 0) {
        return 0;
    }
    const double envelope = std::fmin(1.0, u / 0.005) * std::exp(-u * 8.0);
    return envelope *
           (std::sin(2 * kPi * frequency * u) + 0.25 * std::sin(2 * kPi * 2 * frequency * u));
}

void put16(std::vector<unsigned char>& out, unsigned value) {
    out.push_back(value & 0xff);
    out.push_back((value >> 8) & 0xff);
}

void put32(std::vector<unsigned char>& out, uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
        return 2;
    }
    const int count = static_cast<int>(kRate * kSeconds);
    std::vector<unsigned char> samples;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // G5 then C6, the second struck while the first still rings.
        double v = 0.22 * note(783.99, 0.0, t) + 0.22 * note(1046.50, 0.12, t);
        v *= std::fmin(1.0, (kSeconds - t) / 0.03);  // no click at the end
        const auto sample =
            static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767));
        put16(samples, static_cast<uint16_t>(sample));
    }

    std::vector<unsigned char> wav;
    const unsigned char riff[] = {'R', 'I', 'F', 'F'};
    const unsigned char wave[] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    const unsigned char data[] = {'d', 'a', 't', 'a'};
    wav.insert(wav.end(), riff, riff + 4);
    put32(wav, static_cast<uint32_t>(36 + samples.size()));
    wav.insert(wav.end(), wave, wave + 8);
    put32(wav, 16);         // fmt chunk size
    put16(wav, 1);          // PCM
    put16(wav, 1);          // mono
    put32(wav, kRate);      // sample rate
    put32(wav, kRate * 2);  // byte rate
    put16(wav, 2);          // block align
    put16(wav, 16);         // bits per sample
    wav.insert(wav.end(), data, data + 4);
    put32(wav, static_cast<uint32_t>(samples.size()));
    wav.insert(wav.end(), samples.begin(), samples.end());

    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(wav.data(), 1, wav.size(), file) == wav.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
