// One camera frame through the camera exam's work: face detection (OpenCV's Haar cascades) and
// code reading (ZXing-cpp), on a 1280 x 720 frame of the default frame source (the simulated
// camera filming the portrait of the default machine profile), on the same source filming its
// QR code, and on frames of a person nearer or further from the camera (BM_FaceOfWidthShare: the
// face of one of the test photographs at 1/N of the frame's width before a building, at either
// capture size). The work is pinned to one thread (OpenCV's parallel loops run in the calling thread),
// and the time column is the processor time of the whole process per frame, so that no helper
// thread's share goes uncounted; frames_per_s_one_core is what one core sustains at that cost
// (the goal is 30), other_threads_pct the share of that time spent off the benchmark's thread
// (0 when the pinning holds).
#include "cpu_figures.h"
#include "qt_bench_main.h"

#include "exams/media/code_reader.h"
#include "exams/media/face_detector.h"

#include "platform/camera.h"
#include "platform/sim_control.h"
#include "support/code_pictures.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <vector>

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

// Runs `work` once per iteration, timing each by the process's processor time. Besides the mean
// (the time column), median_ms is the median frame's time and slowest_ms the slowest frame's: the
// face search spreads its work over the frames of a sweep, and a live picture needs every frame in
// time, not only the average one.
template<class Work>
void measureFrames(benchmark::State &state, Work &&work)
{
    double process = 0, thread = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        const double p0 = benchcpu::processSeconds(), t0 = benchcpu::threadSeconds();
        work();
        const double p = benchcpu::processSeconds() - p0;
        thread += benchcpu::threadSeconds() - t0;
        process += p;
        frames.push_back(p);
        state.SetIterationTime(p);
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["frames_per_s_one_core"] = process > 0 ? n / process : 0.0;
    state.counters["other_threads_pct"] = process > 0 ? (process - thread) / process * 100.0 : 0.0;
    if (!frames.empty()) {
        std::sort(frames.begin(), frames.end());
        const size_t middle = frames.size() / 2;
        const double median = frames.size() % 2 ? frames[middle] : (frames[middle - 1] + frames[middle]) / 2;
        state.counters["median_ms"] = median * 1e3;
        state.counters["slowest_ms"] = frames.back() * 1e3;
    }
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
    measureFrames(state, [&] {
        benchmark::DoNotOptimize(detector.detect(frame));
        benchmark::DoNotOptimize(CodeReader::decode(frame));
    });
    state.SetLabel("goal >= 30 frames a second on one core");
}

void BM_FaceFrame(benchmark::State &state) { frameThroughDetectionAndReading(state, QStringLiteral("face"), true); }
void BM_QrCodeFrame(benchmark::State &state) { frameThroughDetectionAndReading(state, QStringLiteral("qr"), false); }

// The face of photograph range(2) (of CodePictures::facePhotos()) at 1/range(0) of the frame's
// width, frames range(1) pixels wide (1280x720 or 640x480), measured over two whole sweeps of the
// face search, so that slowest_ms is the slowest frame of a sweep. found_after_frames: the frames
// the detector took to first find the face (0 when it never did).
void BM_FaceOfWidthShare(benchmark::State &state)
{
    const QSize size = state.range(1) == 1280 ? QSize(1280, 720) : QSize(640, 480);
    const auto &photos = CodePictures::facePhotos();
    const CodePictures::FacePhoto &photo = photos[std::clamp<qsizetype>(state.range(2), 0, photos.size() - 1)];
    const QImage frame = CodePictures::farFace(size, 1.0 / double(state.range(0)), QPointF(0.5, 0.45), photo);
    FaceDetector detector;
    if (frame.isNull() || !detector.isReady()) {
        state.SkipWithError("no face photograph or no face cascade");
        return;
    }
    int foundAfter = 0;
    for (int i = 1; i <= 2 * FaceDetector::kFramesPerSweep && foundAfter == 0; ++i)
        foundAfter = detector.detect(frame).isEmpty() ? 0 : i;
    measureFrames(state, [&] {
        benchmark::DoNotOptimize(detector.detect(frame));
        benchmark::DoNotOptimize(CodeReader::decode(frame));
    });
    state.counters["found_after_frames"] = foundAfter;
    state.SetLabel(QStringLiteral("%1; goal >= 30 frames a second on one core").arg(QLatin1String(photo.name)).toStdString());
}

void BM_FaceDetectionOnly(benchmark::State &state)
{
    const QImage frame = filmedFrame(QStringLiteral("face"));
    FaceDetector detector;
    measureFrames(state, [&] { benchmark::DoNotOptimize(detector.detect(frame)); });
}

void BM_CodeReadingOnly(benchmark::State &state)
{
    const QImage frame = filmedFrame(QStringLiteral("face"));
    measureFrames(state, [&] { benchmark::DoNotOptimize(CodeReader::decode(frame)); });
}

} // namespace

BENCHMARK(BM_FaceFrame)->Apply(benchcpu::withMinMax)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QrCodeFrame)->Apply(benchcpu::withMinMax)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceOfWidthShare)
    ->ArgNames({"share", "width", "photo"})
    ->ArgsProduct({{24, 20, 12, 3}, {1280, 640}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Iterations(2 * FaceDetector::kFramesPerSweep)
    ->Apply(benchcpu::withMinMax)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceDetectionOnly)->Apply(benchcpu::withMinMax)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeReadingOnly)->Apply(benchcpu::withMinMax)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // One thread: OpenCV's parallel loops then run in the calling thread. (Its environment
    // setting for this is not read by every threading back-end, the TBB one among them.)
    cv::setNumThreads(1);
    return runQtBenchmarks(argc, argv);
}
