// The listener's frequency detector: it agrees with a double-precision model of the same analysis,
// reads speaker-like tones well enough for the microphone-and-speaker screen, and answers 0 Hz
// when there is nothing to analyse.
#include "exams/media/microphone_speaker_rules.h"
#include "exams/media/qk_listener.h"
#include "support/test_tones.h"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>
#include <numeric>

namespace {

constexpr int kFft = 32768;
constexpr int kBins = 16384;

// An iterative radix-2 FFT in double precision.
void fft(std::vector<std::complex<double>> &a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi * double(k) / double(len));
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

struct Reference
{
    std::vector<double> harmonic;
    int peak = 0;
};

// The analysis written from its description: windowed 16-bit samples, zero padded, magnitudes
// over 2^14, each bin plus the whole part of the largest magnitude of bins 2g-1..2g and of bins
// 3g-1..3g+1 (group 0: bin 0, and bins 0..1), the last open group of each pass left out.
Reference reference(const std::vector<qint16> &samples)
{
    const int n = int(samples.size());
    std::vector<std::complex<double>> x(kFft);
    for (int i = 0; i < n; ++i) {
        const double w = 0.54 - 0.46 * std::cos(i * (6.283185308 / (n - 1)));
        x[std::size_t(i)] = double(qint16(samples[std::size_t(i)] * w));
    }
    fft(x);
    std::vector<double> db(kBins);
    for (int k = 0; k < kBins; ++k)
        db[std::size_t(k)] = std::abs(x[std::size_t(k)]) / 16384.0;
    Reference r;
    r.harmonic = db;
    auto largest = [&](int from, int to) {
        double m = 0;
        for (int j = std::max(from, 0); j <= to && j < kBins; ++j)
            m = std::max(m, db[std::size_t(j)]);
        return std::trunc(m);
    };
    r.harmonic[0] += largest(0, 0) + largest(0, 1);
    for (int g = 1; g < kBins; ++g) {
        if (g < 8192)
            r.harmonic[std::size_t(g)] += largest(2 * g - 1, 2 * g);
        if (g < 5461)
            r.harmonic[std::size_t(g)] += largest(3 * g - 1, 3 * g + 1);
    }
    double top = 0;
    for (int k = 0; k < kBins; ++k)
        if (r.harmonic[std::size_t(k)] > top)
            top = r.harmonic[std::size_t(k)], r.peak = k;
    return r;
}

float detect(std::vector<qint16> samples)
{
    return QKListener::sharedListener()->getFreqFromBuffer(samples.data(), quint32(samples.size() * 2));
}

int binOf(float hz)
{
    return int(std::lround(double(hz) * 32768.0 / 44100.0));
}

} // namespace

TEST(FrequencyDetector, PicksTheSamePeakAsADoublePrecisionModel)
{
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> hz(60.0, 16000.0);
    std::uniform_int_distribution<int> family(0, 2);
    const std::optional<double> snrs[] = {std::nullopt, 40.0, 20.0, 10.0, 0.0};
    std::uniform_int_distribution<int> snr(0, 4);
    std::uniform_int_distribution<int> length(2, 16384);
    const int buffers = 400;
    int agree = 0;
    for (int b = 0; b < buffers; ++b) {
        testtones::Tone t;
        t.hz = hz(rng);
        const int f = family(rng);
        t.harmonic2 = f == 0 ? 0.0 : f == 1 ? 0.01 : 0.05;
        t.harmonic3 = f == 0 ? 0.0 : f == 1 ? 0.005 : 0.025;
        t.snrDb = snrs[snr(rng)];
        // Most buffers are whole (16384 samples); every eighth is cut short at random.
        const auto samples = testtones::render(t, rng, b % 8 == 7 ? length(rng) : 16384);
        const Reference ref = reference(samples);
        const int got = binOf(detect(samples));
        if (got == ref.peak) {
            ++agree;
            continue;
        }
        // A disagreement must be a near-tie in the model: float rounding may move a magnitude
        // across a whole number in each of the two harmonic passes.
        const double a = ref.harmonic[std::size_t(ref.peak)], g = ref.harmonic[std::size_t(got)];
        EXPECT_LE(a - g, 2.0 + 1e-4 * a) << "tone " << t.hz << " Hz: model bin " << ref.peak << ", detector bin " << got;
    }
    EXPECT_GE(agree, int(std::ceil(buffers * 0.995))) << agree << " of " << buffers << " agree";
}

TEST(FrequencyDetector, CountsSpeakerLikeTonesByTheScreensRule)
{
    struct Case
    {
        int hz;
        double snrDb;
        double required;
    };
    const Case cases[] = {
        {500, 20, 0.95},  {1000, 20, 0.95}, {2000, 20, 0.95}, {5000, 20, 0.95},
        {500, 10, 0.85},  {1000, 10, 0.85}, {2000, 10, 0.85}, {5000, 10, 0.85},
        {8000, 20, 0.90},
    };
    const int buffers = 200;
    for (const Case &c : cases) {
        std::mt19937_64 rng(quint64(c.hz) * 1000 + quint64(c.snrDb));
        int counted = 0;
        for (int b = 0; b < buffers; ++b) {
            const auto samples = testtones::render({double(c.hz), -10.0, 0.01, 0.005, c.snrDb}, rng);
            if (MicrophoneSpeakerRules::toneOfReading(detect(samples)) == c.hz)
                ++counted;
        }
        EXPECT_GE(counted, int(std::ceil(buffers * c.required)))
            << c.hz << " Hz at " << c.snrDb << " dB: " << counted << " of " << buffers;
    }
}

TEST(FrequencyDetector, NothingToAnalyseReadsZero)
{
    QKListener *l = QKListener::sharedListener();
    std::vector<qint16> silence(16384, 0);
    EXPECT_EQ(l->getFreqFromBuffer(silence.data(), 32768), 0.0f);
    for (int i = 0; i < kBins; ++i)
        ASSERT_EQ(l->freq_db()[i], 0.0) << "bin " << i;
    qint16 one[2] = {12000, 12000};
    EXPECT_EQ(l->getFreqFromBuffer(one, 2), 0.0f);  // a single sample has no window weight
    EXPECT_EQ(l->getFreqFromBuffer(one, 3), 0.0f);  // the odd byte is not a sample
    EXPECT_EQ(l->getFreqFromBuffer(one, 0), 0.0f);
}

TEST(FrequencyDetector, HoldsToItsKnownReadingOfAPureToneBelowItsPitch)
{
    // A pure 1000 Hz tone: the sums at a half and a third of its bin collect the tone itself, so
    // the detector reads it low. The tones we play carry harmonics for this reason.
    std::mt19937_64 rng(7);
    const float reading = detect(testtones::render({1000.0, -10.0, 0.0, 0.0, std::nullopt}, rng));
    EXPECT_TRUE(std::abs(reading - 500.0f) < 2.0f || std::abs(reading - 333.3f) < 2.0f) << reading;
}

TEST(FrequencyDetector, KeepsItsReadingsAndSpectraBufferAfterBuffer)
{
    // Readings and harmonic spectra (their sum, to the last bit) as the detector has always given
    // them, in one sequence whose buffer lengths change, so that nothing one reading prepares
    // leaks into a reading of another length.
    struct Case
    {
        double hz;
        std::optional<double> snrDb;
        int samples;
        float reading;
        double spectrumSum;
    };
    const Case cases[] = {
        {1000.0, 20.0, 16384, 999.94812f, 121388.64192692061},
        {440.0, 40.0, 16384, 440.084839f, 30277.666614790029},
        {3333.0, 10.0, 1000, 3333.60889f, 85307.680654938027},
        {1000.0, 20.0, 16384, 999.94812f, 121206.9693640011},
        {8000.0, std::nullopt, 5555, 7999.58496f, 23130.424999040031},
        {12000.0, 0.0, 16384, 5999.68848f, 1048889.9384931843}, // read at half its pitch in this noise
        {740.0, 30.0, 2, 2.69165039f, 389.80591211461569},
        {1234.5, 20.0, 16383, 1234.1217f, 121697.31422687732},
    };
    std::mt19937_64 rng(42);
    for (const Case &c : cases) {
        const auto samples = testtones::render({c.hz, -10.0, 0.01, 0.005, c.snrDb}, rng, c.samples);
        const float reading = detect(samples);
        const double *spectrum = QKListener::sharedListener()->freq_db_harmonic();
        const double sum = std::accumulate(spectrum, spectrum + kBins, 0.0);
        EXPECT_EQ(reading, c.reading) << c.hz << " Hz, " << c.samples << " samples";
        EXPECT_EQ(sum, c.spectrumSum) << c.hz << " Hz, " << c.samples << " samples";
    }
}
