#pragma once
// Test signals for the frequency detector: a tone with optional 2nd and 3rd harmonics at random
// phases and white noise at a given signal-to-noise ratio, as 16-bit samples at 44100 Hz.
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace testtones {

struct Tone
{
    double hz = 1000;
    double amplitudeDbfs = -10;     // peak of the fundamental
    double harmonic2 = 0;           // relative amplitude
    double harmonic3 = 0;
    std::optional<double> snrDb;    // against the fundamental's power; nothing: no noise
};

inline std::vector<qint16> render(const Tone &tone, std::mt19937_64 &rng, int samples = 16384)
{
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double a = 32767.0 * std::pow(10.0, tone.amplitudeDbfs / 20.0);
    const double p1 = phase(rng), p2 = phase(rng), p3 = phase(rng);
    const double sigma = tone.snrDb ? a / std::sqrt(2.0) / std::pow(10.0, *tone.snrDb / 20.0) : 0.0;
    const double w = 2.0 * std::numbers::pi * tone.hz / 44100.0;
    std::vector<qint16> out(static_cast<std::size_t>(samples));
    for (int n = 0; n < samples; ++n) {
        // Harmonics at or above half the sample rate never reach a microphone's converter.
        double v = a * (std::sin(w * n + p1) + (2 * tone.hz < 22050 ? tone.harmonic2 * std::sin(2 * w * n + p2) : 0.0)
                        + (3 * tone.hz < 22050 ? tone.harmonic3 * std::sin(3 * w * n + p3) : 0.0));
        if (sigma > 0)
            v += sigma * gauss(rng);
        out[std::size_t(n)] = qint16(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
    return out;
}

} // namespace testtones
