// One camera frame through the camera exam's work: face detection (OpenCV's Haar cascades) and
// code reading (ZXing-cpp), on a 1280 x 720 frame of the default frame source (the simulated
// camera filming the portrait of the default machine profile), and on the same source filming its
// QR code. The counters give the CPU time per frame (in ms) and the frame rate one core sustains;
// the goal is 30 frames per second.
#include "qt_bench_main.h"

#include "exams/media/code_reader.h"
#include "exams/media/face_detector.h"

#include "platform/camera.h"
#include "platform/sim_control.h"

#include <condition_variable>
#include <mutex>

namespace {

// One frame as the capture session gets it at the 1280x720 preset.
QImage filmedFrame(const QString &scene)
{
    platform::sim::setCameraFramesPacedByHand(true);
    platform::sim::setCameraScene(scene);
    const auto device = platform::cameras().defaultVideoDevice();
    if (!device)
        return {};
    platform::CaptureSettings settings;
    settings.preset = platform::CapturePreset::hd1280x720;
    auto stream = platform::cameras().openStream(device->uniqueID, settings, QStringLiteral("bench"));
    QImage frame;
    stream->setFrameHandler([&](const QImage &f) { frame = f; });
    stream->start();
    platform::sim::deliverCameraFrame();
    platform::sim::waitForCameraFrames();
    stream->stop();
    return frame;
}

void setCounters(benchmark::State &state)
{
    state.counters["ms_per_frame"] =
        benchmark::Counter(double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void frameThroughDetectionAndReading(benchmark::State &state, const QString &scene, bool expectFace)
{
    const QImage frame = filmedFrame(scene);
    FaceDetector detector;
    if (frame.isNull() || frame.size() != QSize(1280, 720) || !detector.isReady()) {
        state.SkipWithError("no 1280x720 frame or no face cascade");
        return;
    }
    if (!detector.detect(frame).isEmpty() != expectFace) {
        state.SkipWithError("the frame does not show what the benchmark expects");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.detect(frame));
        benchmark::DoNotOptimize(CodeReader::decode(frame));
    }
    setCounters(state);
}

void BM_FaceFrame(benchmark::State &state) { frameThroughDetectionAndReading(state, QStringLiteral("face"), true); }
void BM_QrCodeFrame(benchmark::State &state) { frameThroughDetectionAndReading(state, QStringLiteral("qr"), false); }

void BM_FaceDetectionOnly(benchmark::State &state)
{
    const QImage frame = filmedFrame(QStringLiteral("face"));
    FaceDetector detector;
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detect(frame));
    setCounters(state);
}

void BM_CodeReadingOnly(benchmark::State &state)
{
    const QImage frame = filmedFrame(QStringLiteral("face"));
    for (auto _ : state)
        benchmark::DoNotOptimize(CodeReader::decode(frame));
    setCounters(state);
}

} // namespace

BENCHMARK(BM_FaceFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QrCodeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceDetectionOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeReadingOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // One core: OpenCV's own worker threads would hide part of the cost from the CPU time.
    qputenv("OPENCV_FOR_THREADS_NUM", "1");
    return runQtBenchmarks(argc, argv);
}
