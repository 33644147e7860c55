// The simulated camera (access, device inputs, presets, frames on their own queue with late frames
// dropped, still pictures) and the display services (information dictionaries, brightness,
// plugged screens).
#include "machine_fixture.h"

#include "platform/camera.h"
#include "platform/registry.h"
#include "platform/screens.h"
#include "platform/sim_still_capture.h"
#include "platform/still_capture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace platform;

namespace {

// Assumes the profile has a default camera; the returned device is dereferenced without a check.
QString defaultCameraId() { return cameras().defaultVideoDevice()->uniqueID; }

// Fixture in which frames arrive only when a test calls deliverCameraFrame, so the number and
// order of frames is under the test's control.
class SimulatedCamera : public SimulatedMac
{
protected:
    void SetUp() override
    {
        SimulatedMac::SetUp();
        sim::setCameraFramesPacedByHand(true);
    }
    void TearDown() override
    {
        // Restores automatic frames before the base fixture tears down, reversing SetUp.
        sim::setCameraFramesPacedByHand(false);
        SimulatedMac::TearDown();
    }
};

} // namespace

TEST_F(SimulatedCamera, DeviceInputFollowsAuthorisationErrorsAndTheDevice)
{
    const QString id = defaultCameraId();
    EXPECT_EQ(cameras().authorizationStatus(), cameraAuthorized);
    EXPECT_TRUE(cameras().deviceInput(id).made);
    // An id that is not the default camera gives no input.
    EXPECT_FALSE(cameras().deviceInput(QStringLiteral("another camera")).made);

    // A set input error yields an input that reports it with the same description.
    sim::setCameraInputError(QStringLiteral("The camera is in use by another application."));
    CameraDeviceInput input = cameras().deviceInput(id);
    EXPECT_TRUE(input.hasError());
    EXPECT_EQ(input.errorDescription, QStringLiteral("The camera is in use by another application."));
    sim::setCameraInputError({});

    // Every status other than authorized, including 7, which is none of the named ones, gives no
    // input and no error: a silent refusal.
    for (int status : {int(cameraNotDetermined), int(cameraRestricted), int(cameraDenied), 7}) {
        sim::setCameraAuthorization(status);
        input = cameras().deviceInput(id);
        EXPECT_FALSE(input.made) << status;
        EXPECT_FALSE(input.hasError()) << status;
    }
    sim::setCameraAuthorization(cameraAuthorized);
    // An injected failure also refuses silently, with no error.
    sim::injectFailure(QStringLiteral("camera.deviceInput"));
    EXPECT_FALSE(cameras().deviceInput(id).made);
    EXPECT_FALSE(cameras().deviceInput(id).hasError());

    use(QStringLiteral("macmini-m4"));
    // This profile has no camera at all.
    EXPECT_FALSE(cameras().defaultVideoDevice());
}

TEST_F(SimulatedCamera, AccessRequestsAnswerOnAnotherThread)
{
    // Each case gives the starting status, the answer the simulated prompt will give (nullopt for
    // none), the grant expected, and the status afterwards.
    struct Case
    {
        int status;
        std::optional<bool> answer;
        bool granted;
        int statusAfter;
    };
    // The last case is denied with a forced yes answer: the callback reports granted, yet the
    // status stays denied.
    const Case cases[] = {
        {cameraNotDetermined, std::nullopt, true, cameraAuthorized},
        {cameraNotDetermined, false, false, cameraDenied},
        {cameraDenied, std::nullopt, false, cameraDenied},
        {cameraRestricted, std::nullopt, false, cameraRestricted},
        {cameraDenied, true, true, cameraDenied},
    };
    for (const Case &c : cases) {
        sim::setCameraAuthorization(c.status);
        sim::setCameraAccessAnswer(c.answer);
        std::mutex m;
        std::condition_variable cv;
        std::optional<bool> got;
        QThread *answeredOn = nullptr;
        // The callback records the result and its thread under the lock, then wakes the waiting
        // test thread.
        cameras().requestAccess([&](bool granted) {
            std::lock_guard lock(m);
            got = granted;
            answeredOn = QThread::currentThread();
            cv.notify_all();
        });
        std::unique_lock lock(m);
        // The predicate form copes with a callback that runs before the wait begins.
        cv.wait(lock, [&] { return got.has_value(); });
        EXPECT_EQ(*got, c.granted) << c.status;
        // The answer must come on a thread other than the one that asked.
        EXPECT_NE(answeredOn, QThread::currentThread());
        EXPECT_EQ(cameras().authorizationStatus(), c.statusAfter) << c.status;
    }
}

TEST_F(SimulatedCamera, PresetsAndFrameSizes)
{
    const QString id = defaultCameraId();
    EXPECT_TRUE(cameras().supportsPreset(id, CapturePreset::hd1280x720));
    sim::setCameraSupports1280x720(false);
    EXPECT_FALSE(cameras().supportsPreset(id, CapturePreset::hd1280x720));
    EXPECT_TRUE(cameras().supportsPreset(id, CapturePreset::vga640x480));

    // A portrait picture is fitted into the preset's frame, centred on black, in 32-bit BGRA.
    QImage portrait(300, 600, QImage::Format_RGB888);
    portrait.fill(Qt::white);
    sim::setCameraPicture(portrait);
    // Pairs each preset with the frame size it must produce.
    for (const auto &[preset, size] : {std::pair{CapturePreset::hd1280x720, QSize(1280, 720)},
                                       std::pair{CapturePreset::vga640x480, QSize(640, 480)}}) {
        auto stream = cameras().openStream(id, {preset, std::nullopt, CameraFocusMode::continuousAutoFocus},
                                           QStringLiteral("VideoDataOutputQueue"));
        ASSERT_TRUE(stream);
        QImage got;
        QThread *deliveredOn = nullptr;
        stream->setFrameHandler([&](const QImage &frame) {
            got = frame;
            deliveredOn = QThread::currentThread();
        });
        stream->start();
        sim::deliverCameraFrame();
        // Blocks until the delivered frame has been handled, so got and deliveredOn are read only
        // after the handler wrote them.
        sim::waitForCameraFrames();
        stream->stop();
        EXPECT_EQ(got.size(), size);
        EXPECT_EQ(got.format(), QImage::Format_ARGB32);
        EXPECT_NE(deliveredOn, QThread::currentThread());
        // The 300×600 portrait scaled to 720 high is 360 wide and centred, so x = 2 falls in the
        // black margin. At 480 high it is 240 wide, with the same result.
        EXPECT_EQ(QColor(got.pixel(2, size.height() / 2)), QColor(Qt::black));
        EXPECT_EQ(QColor(got.pixel(size.width() / 2, size.height() / 2)), QColor(Qt::white));
    }
    // An unknown camera id gives no stream.
    EXPECT_FALSE(cameras().openStream(QStringLiteral("another camera"), {}, QStringLiteral("q")));
}

TEST_F(SimulatedCamera, LateFramesAreDroppedAndStopEndsDelivery)
{
    auto stream = cameras().openStream(defaultCameraId(), {}, QStringLiteral("VideoDataOutputQueue"));
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> handled = 0;
    QList<QRgb> seen;
    // The handler logs the centre pixel, signals, then blocks until release. This keeps the
    // delivery queue busy so later frames cannot be handled yet.
    stream->setFrameHandler([&](const QImage &frame) {
        std::unique_lock lock(m);
        seen.append(frame.pixel(320, 240));
        ++handled;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    stream->start();
    EXPECT_EQ(sim::runningCameraStreams(), 1);

    auto film = [](QColor colour) {
        QImage picture(64, 48, QImage::Format_ARGB32);
        picture.fill(colour);
        sim::setCameraPicture(picture);
        sim::deliverCameraFrame();
    };
    film(Qt::red);
    {
        // Waits until red is inside the handler before filming more, so green and blue arrive
        // while it is busy.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return handled == 1; });
    }
    // The handler is busy with red: green waits and blue replaces it.
    film(Qt::green);
    film(Qt::blue);
    {
        // release is set under the lock so the handler's wait cannot miss it.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // Waits until blue, the frame that replaced green, has been handled.
    sim::waitForCameraFrames();
    EXPECT_EQ(seen, (QList<QRgb>{QColor(Qt::red).rgb(), QColor(Qt::blue).rgb()}));
    // Only green counts as dropped: one frame.
    EXPECT_EQ(sim::droppedCameraFrames(), 1);

    stream->stop();
    EXPECT_EQ(sim::runningCameraStreams(), 0);
    // After stop, a frame delivered is handled by no one: handled stays at 2.
    film(Qt::yellow);
    EXPECT_EQ(handled, 2);
}

// A camera that never sends a frame (one that fails to start) does not hold a shot open for
// ever: after a while the stream closes and the shot is a null image.
TEST_F(SimulatedCamera, AShotFromACameraThatNeverDeliversEndsBlank)
{
    // Clears the still-capture state so the shot count and the failure switch start fresh.
    sim::resetStillCapture();
    QObject context;
    QList<QImage> shots;
    stillCamera().captureStill(&context, [&](const QImage &picture) { shots.append(picture); });
    // One pass of the event loop shows the shot is still pending with its stream open, since no
    // frame is delivered in this test.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shots.isEmpty());
    EXPECT_EQ(sim::runningCameraStreams(), 1);

    QElapsedTimer waited;
    waited.start();
    // Waits in 50 ms event-loop slices for up to 10 s of real time, the bound within which the
    // blank shot must come.
    while (shots.isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(shots.size(), 1);
    EXPECT_TRUE(shots[0].isNull());
    EXPECT_EQ(sim::runningCameraStreams(), 0);

    // A frame arriving afterwards goes nowhere.
    sim::deliverCameraFrame();
    sim::waitForCameraFrames();
    // Lets any posted shot arrive before checking that none did.
    QCoreApplication::processEvents();
    EXPECT_EQ(shots.size(), 1);
}

TEST_F(SimulatedCamera, ScenesFilmTheProfilesPictures)
{
    auto stream = cameras().openStream(defaultCameraId(), {}, QStringLiteral("q"));
    QImage got;
    stream->setFrameHandler([&](const QImage &frame) { got = frame; });
    stream->start();
    auto filmed = [&](const QString &scene) {
        sim::setCameraScene(scene);
        sim::deliverCameraFrame();
        sim::waitForCameraFrames();
        return got;
    };
    // The QR code of the profile shows black and white modules across the middle of the frame.
    const QImage qr = filmed(QStringLiteral("qr"));
    // Counts the middle-row pixels that are near white (lightness above 240) and near black (below
    // 15). Both counts must pass 50 for the QR modules to show.
    int white = 0, black = 0;
    for (int x = 0; x < qr.width(); ++x) {
        const int l = QColor(qr.pixel(x, qr.height() / 2)).lightness();
        white += l > 240;
        black += l < 15;
    }
    EXPECT_GT(white, 50);
    EXPECT_GT(black, 50);
    const QImage blank = filmed(QStringLiteral("blank"));
    EXPECT_LT(QColor(blank.pixel(320, 240)).lightness(), 40);
    // The blank scene must be dark and uniform: the centre pixel equals a corner pixel.
    EXPECT_EQ(QColor(blank.pixel(320, 240)), QColor(blank.pixel(5, 5)));
}

// A still picture is a frame of the camera the exam films with: the stream opened for the shot
// closes once the shot is handed over.
TEST_F(SimulatedCamera, StillPicturesAreFramesOfTheSameCamera)
{
    QImage red(640, 480, QImage::Format_ARGB32);
    red.fill(Qt::red);
    sim::setCameraPicture(red);
    sim::resetStillCapture();
    QObject context;
    QList<QImage> shots;
    const auto shoot = [&] {
        stillCamera().captureStill(&context, [&](const QImage &picture) { shots.append(picture); });
    };
    shoot();
    EXPECT_EQ(sim::runningCameraStreams(), 1);
    sim::deliverCameraFrame();
    sim::waitForCameraFrames();
    // Events are processed before the check so that a shot posted to the context's thread can
    // reach the callback.
    QCoreApplication::processEvents();
    ASSERT_EQ(shots.size(), 1);
    EXPECT_EQ(shots[0].pixelColor(320, 240), QColor(Qt::red));
    // Handing over the shot closes the stream opened for it.
    EXPECT_EQ(sim::runningCameraStreams(), 0);

    // With shots set to fail, the callback receives a null image without any frame being
    // delivered.
    sim::setStillShotsFail(true);
    shoot();
    QCoreApplication::processEvents();
    ASSERT_EQ(shots.size(), 2);
    EXPECT_TRUE(shots[1].isNull());
    // Both the good shot and the failed one are counted.
    EXPECT_EQ(sim::stillShotsTaken(), 2);
    sim::resetStillCapture();

    // No camera: no picture.
    sim::setDefaultCamera(std::nullopt);
    // Without a default camera there is no video input, and a shot yields a null image.
    EXPECT_FALSE(stillCamera().hasVideoInput());
    shoot();
    QCoreApplication::processEvents();
    ASSERT_EQ(shots.size(), 3);
    EXPECT_TRUE(shots[2].isNull());
}

TEST_F(SimulatedMac, DisplayServicesReadAndSetTheMainScreensBrightness)
{
    const EntryId service = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IODisplayConnect")));
    ASSERT_NE(service, kNoEntry);
    // The display's information dictionary carries the main screen's vendor and product numbers.
    // The root entry, which is not a display, yields none.
    const auto info = displayServices().displayInfoDictionary(service, kIODisplayOnlyPreferredName);
    ASSERT_TRUE(info);
    const ScreenInfo main = *screens().mainScreen();
    EXPECT_EQ(info->value(QStringLiteral("DisplayVendorID")).toUInt(), main.vendorNumber);
    EXPECT_EQ(info->value(QStringLiteral("DisplayProductID")).toUInt(), main.modelNumber);
    EXPECT_FALSE(displayServices().displayInfoDictionary(registry().rootEntry(), 0));

    float level = 0;
    ASSERT_EQ(displayServices().getFloatParameter(service, QStringLiteral("brightness"), level), kIoReturnSuccess);
    // The profile's brightness for the main screen is 0.75.
    EXPECT_FLOAT_EQ(level, 0.75f);
    EXPECT_EQ(displayServices().setFloatParameter(service, QStringLiteral("brightness"), 1.0f), kIoReturnSuccess);
    EXPECT_EQ(sim::screenBrightness(main.displayID), 1.0);

    sim::injectFailure(QStringLiteral("display.brightness.get"));
    EXPECT_NE(displayServices().getFloatParameter(service, QStringLiteral("brightness"), level), kIoReturnSuccess);
    // The failing set leaves brightness at 1.0. Only the successful write appears in the log.
    sim::injectFailure(QStringLiteral("display.brightness.set"));
    EXPECT_NE(displayServices().setFloatParameter(service, QStringLiteral("brightness"), 0.2f), kIoReturnSuccess);
    EXPECT_EQ(sim::screenBrightness(main.displayID), 1.0);
    ASSERT_EQ(sim::brightnessWriteLog().size(), 1);
    EXPECT_EQ(sim::brightnessWriteLog()[0].displayID, main.displayID);
    EXPECT_EQ(sim::brightnessWriteLog()[0].value, 1.0);

    // Apple silicon has no such display service.
    use(QStringLiteral("mbp18-apple-silicon"));
    EXPECT_EQ(registry().firstMatchingService(Matching::ofClass(QStringLiteral("IODisplayConnect"))), kNoEntry);
}

TEST_F(SimulatedMac, ASecondScreenIsPluggedInAndOut)
{
    const ScreenInfo builtIn = *screens().mainScreen();
    ScreenInfo external;
    external.displayID = 724062;
    external.vendorNumber = 0x10AC;
    external.modelNumber = 0xA0C4;
    external.pointsSize = QSizeF(2560, 1440);
    // The second argument is the plugged screen's brightness, read back at once.
    sim::plugScreen(external, 0.4);
    ASSERT_EQ(screens().screens().size(), 2);
    EXPECT_FALSE(screens().screens()[1].isMain);
    // Plugging a second screen does not change which screen is main.
    EXPECT_EQ(screens().mainScreen()->displayID, builtIn.displayID);
    EXPECT_EQ(sim::screenBrightness(external.displayID), 0.4);

    sim::unplugScreen(external.displayID);
    EXPECT_EQ(screens().screens().size(), 1);
    // An unplugged screen has no brightness to read.
    EXPECT_FALSE(sim::screenBrightness(external.displayID));
    // The last screen left becomes the main one.
    sim::plugScreen(external);
    sim::unplugScreen(builtIn.displayID);
    EXPECT_EQ(screens().mainScreen()->displayID, external.displayID);
    EXPECT_TRUE(screens().mainScreen()->isMain);
}
