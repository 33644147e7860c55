// How well and how fast the listener's frequency detector reads tones. First one table: for each
// tone, harmonic family and signal-to-noise ratio, how many of its buffers were counted by the
// speaker screen's rule, read within its +-100 Hz window, read as a subharmonic (f/2, f/3), or
// read as something else. Then the time of one frequency() call; the screen makes that call 20
// times a second on the main thread. The call is measured in the main thread of a process that
// has the program's application object (a QApplication, on the offscreen platform unless
// QT_QPA_PLATFORM names another): once that exists, the same arithmetic may run markedly slower
// in that thread than in a bare process, so a bare benchmark would flatter the detector.
// The time column is the main thread's processor time.
#include "cpu_figures.h"

#include "exams/media/microphone_speaker_rules.h"
#include "exams/media/qk_listener.h"
#include "support/test_tones.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kBuffersPerCell = 40;

void printAccuracyTable()
{
    const double tones[] = {500, 1000, 2000, 5000, 8000, 12000, 740, 1234.5, 3333, 10007};
    const struct
    {
        const char *name;
        double h2, h3;
    } families[] = {{"pure", 0, 0}, {"1%/0.5%", 0.01, 0.005}, {"5%/2.5%", 0.05, 0.025}};
    const std::optional<double> snrs[] = {std::nullopt, 40.0, 30.0, 20.0, 10.0, 0.0};
    QKListener *listener = QKListener::sharedListener();
    std::printf("Frequency detector accuracy, %d buffers of 16384 samples per cell (-10 dBFS, random phase)\n",
                kBuffersPerCell);
    std::printf("%-9s %-8s %-5s %8s %8s %8s %8s\n", "tone Hz", "family", "SNR", "counted", "+-100Hz", "subharm", "other");
    for (const double hz : tones) {
        for (const auto &f : families) {
            for (const auto &snr : snrs) {
                std::mt19937_64 rng(quint64(hz * 10) ^ quint64(f.h2 * 1000) ^ quint64(snr.value_or(99) * 7));
                int counted = 0, window = 0, sub = 0, other = 0;
                for (int b = 0; b < kBuffersPerCell; ++b) {
                    auto samples = testtones::render({hz, -10.0, f.h2, f.h3, snr}, rng);
                    const float v = listener->getFreqFromBuffer(samples.data(), quint32(samples.size() * 2));
                    if (MicrophoneSpeakerRules::toneOfReading(v) == MicrophoneSpeakerRules::toneOfReading(float(hz)))
                        ++counted;
                    else if (std::abs(v - hz) <= 100.0)
                        ++window;
                    else if (std::abs(v - hz / 2) <= 2.0 || std::abs(v - hz / 3) <= 2.0)
                        ++sub;
                    else
                        ++other;
                }
                char snrText[8];
                if (snr)
                    std::snprintf(snrText, sizeof snrText, "%.0f", *snr);
                else
                    std::snprintf(snrText, sizeof snrText, "none");
                std::printf("%-9g %-8s %-5s %8d %8d %8d %8d\n", hz, f.name, snrText, counted, window, sub, other);
            }
        }
    }
    std::fflush(stdout);
}

} // namespace

// One reading of a stored buffer of a 1000 Hz speaker-like tone at 20 dB SNR: the copy under the
// lock, the window, the FFT, the magnitudes, the harmonic sums and the peak.
static void BM_FrequencyReading(benchmark::State &state)
{
    QKListener *listener = QKListener::sharedListener();
    std::mt19937_64 rng(1);
    const auto samples = testtones::render({1000.0, -10.0, 0.01, 0.005, 20.0}, rng);
    listener->setAudioBuffer(samples.data(), quint32(samples.size() * 2));
    for (auto _ : state)
        benchmark::DoNotOptimize(listener->frequency());
    state.SetLabel("goal <= 1 ms of main-thread CPU");
}
BENCHMARK(BM_FrequencyReading)->Apply(benchcpu::withMinMax)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    printAccuracyTable();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
