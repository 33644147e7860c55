// The camera screen through the real face search (OpenCV) and code reading (ZXing) on the
// simulated camera: what passes and when, a camera that cannot be prepared, a failure under the
// auto run, and nothing of the camera left after the screen is gone.
#include "exams/media/camera_capture.h"
#include "exams/media/camera_preview_view.h"
#include "exams/media/camera_view_controller.h"
#include "exams/media/face_detector.h"
#include "exams/media/live_code_reader.h"

#include "app/custom_util.h"
#include "platform/computer_device_trials.h"
#include "platform/sim_control.h"
#include "support/code_pictures.h"
#include "support/log_records_capture.h"
#include "support/screen_test_base.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

class CameraScreen : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        useMachine("mbp15-intel-touchbar");
        platform::sim::setCameraFramesPacedByHand(true);
        delegate.setAllKeys({"Keyboard", "separator", "Camera", "separator", "Display"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        drainLoggedRecords();
        screen = std::make_unique<CameraViewController>();
    }
    void TearDown() override
    {
        dropScreen(screen);
        platform::sim::setComputerCameraTrial(std::nullopt);
        platform::sim::setCameraFramesPacedByHand(false);
        useMachine("mbp15-intel-touchbar");
        qunsetenv("TESSIV_MACHINE");
        drainLoggedRecords();
        ScreenTestBase::TearDown();
    }
    void show() { appear(*screen); }
    // One frame to every running stream, its handlers done and their results on the main thread.
    static void film(const char *scene)
    {
        platform::sim::setCameraScene(QString::fromLatin1(scene));
        platform::sim::deliverCameraFrame();
        platform::sim::waitForCameraFrames();
        QCoreApplication::processEvents();
    }
    int row() const { return delegate.SelectedRow().value_or(-99); }
    static bool hasFacePhoto() { return !CodePictures::facePhotoPath().isEmpty(); }

    std::unique_ptr<CameraViewController> screen;
};

TEST_F(CameraScreen, AFacePassesOnlyAfterStart)
{
    if (!hasFacePhoto())
        GTEST_SKIP() << "the face photograph of opencv-doc is not installed";
    show();
    EXPECT_EQ(row(), 2);
    EXPECT_EQ(platform::sim::runningCameraStreams(), 2) << "the session and the code reader";
    film("face");
    EXPECT_TRUE(marks.isEmpty()) << "before Start a face only draws its marks";
    EXPECT_FALSE(screen->preView()->overlay().visibleMarks().isEmpty());
    EXPECT_FALSE(screen->preView()->frame().isNull());

    screen->startButtonPressed();
    film("face");
    EXPECT_EQ(marks, (QStringList{"Camera:-1", "Camera:1"}));
    EXPECT_FALSE(screen->isTesting());
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
    // A frame without a face hides the marks.
    film("blank");
    EXPECT_TRUE(screen->preView()->overlay().visibleMarks().isEmpty());
    EXPECT_EQ(marks.size(), 2);
}

// A face a twentieth of the frame's width, as a person sitting back from the Mac shows, in the
// middle and on the frame's bottom edge, a nearer one of a third at its top left corner, a pixel
// from the edges, and one of a sixth in dark glasses in the middle, which only the search of every
// face size finds: each passes after Start, within one sweep of the face search.
TEST_F(CameraScreen, AFaceFurtherFromTheCameraOrAtTheFramesEdgePasses)
{
    const QSize size(1280, 720);
    const QList<CodePictures::FacePhoto> &photos = CodePictures::facePhotos();
    struct Case
    {
        const char *where;
        QImage picture;
    };
    const Case cases[] = {
        {"1/20 in the middle", CodePictures::farFace(size, 1.0 / 20)},
        {"1/20 on the bottom edge",
         CodePictures::farFaceAt(size, 1.0 / 20, QPoint(40, 720 - CodePictures::faceWidth(size, 1.0 / 20)), photos[1],
                                 CodePictures::Scaling::Area)},
        {"1/3 at the top left corner", CodePictures::farFaceAt(size, 1.0 / 3, QPoint(1, 1), photos[3], CodePictures::Scaling::Smooth)},
        {"1/6 in dark glasses in the middle", CodePictures::farFace(size, 1.0 / 6, {0.5, 0.5}, photos.back())},
    };
    for (const Case &c : cases) {
        if (c.picture.isNull())
            GTEST_SKIP() << "the photographs of opencv-doc are not installed";
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        if (&c != cases) {
            dropScreen(screen);
            screen = std::make_unique<CameraViewController>();
            marks.clear();
        }
        show();
        screen->startButtonPressed();
        platform::sim::setCameraPicture(c.picture);
        for (int i = 0; i < FaceDetector::kFramesPerSweep && screen->isTesting(); ++i) {
            platform::sim::deliverCameraFrame();
            platform::sim::waitForCameraFrames();
            QCoreApplication::processEvents();
        }
        platform::sim::setCameraPicture({});
        EXPECT_EQ(marks, (QStringList{"Camera:-1", "Camera:1"}));
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
    }
}

TEST_F(CameraScreen, ACodePassesWhileTheExamIsOpenAndItsContentIsNotLogged)
{
    show();
    film("blank");
    EXPECT_TRUE(marks.isEmpty());
    film("qr");
    EXPECT_EQ(marks, QStringList{"Camera:1"}) << "no Start needed";
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed) << "the verdict shows without a test";
    EXPECT_EQ(screen->outlets().countDownLabel->text(), "15") << "no countdown runs";
    const QList<LoggedRecord> logged = drainLoggedRecords();
    EXPECT_TRUE(hasLoggedRecord(logged, "Code found, Format: QR Code, Length: 39", 2));
    for (const LoggedRecord &r : logged)
        EXPECT_FALSE(r.message.contains("example.com")) << r.message.toStdString();

    // Passed already, or failed: a code no longer counts.
    film("qr");
    EXPECT_EQ(marks.size(), 1);
    screen->startButtonPressed();
    screen->FailButtonPressed();
    film("qr");
    EXPECT_EQ(marks, (QStringList{"Camera:1", "Camera:-1", "Camera:0"}));
}

TEST_F(CameraScreen, ACodeInViewIsLoggedOnceAndReadingStopsOnceTheExamIsDecided)
{
    const auto codesLogged = [] {
        const QList<LoggedRecord> logged = drainLoggedRecords();
        return std::count_if(logged.begin(), logged.end(),
                             [](const LoggedRecord &r) { return r.message.startsWith("Code found"); });
    };
    show();
    for (int i = 0; i < 5; ++i)
        film("qr");
    EXPECT_EQ(marks, QStringList{"Camera:1"});
    EXPECT_EQ(codesLogged(), 1);
    EXPECT_FALSE(screen->codeReader()->isRunning());
    EXPECT_EQ(platform::sim::runningCameraStreams(), 1) << "the picture goes on";

    // Start opens the exam again, and reading with it: the code still in view passes it again.
    screen->startButtonPressed();
    EXPECT_TRUE(screen->codeReader()->isRunning());
    film("qr");
    film("qr");
    EXPECT_EQ(marks, (QStringList{"Camera:1", "Camera:-1", "Camera:1"}));
    EXPECT_EQ(codesLogged(), 1);
    EXPECT_FALSE(screen->codeReader()->isRunning());

    // A failure decides it too.
    screen->startButtonPressed();
    screen->FailButtonPressed();
    EXPECT_FALSE(screen->codeReader()->isRunning());

    // Shown again, a decided exam films without reading until Start opens it.
    screen->viewWillDisappear();
    show();
    EXPECT_FALSE(screen->codeReader()->isRunning());
    EXPECT_EQ(platform::sim::runningCameraStreams(), 1);
    screen->startButtonPressed();
    EXPECT_TRUE(screen->codeReader()->isRunning());
}

TEST_F(CameraScreen, ACameraWithoutAccessFailsOnAppearanceWithThePermissionHint)
{
    const QString permission = CustomUtil::langStr("LOCALIZE_EXAM_CAMERA_PERMISSION_MESSAGE");
    for (int status : {int(platform::cameraDenied), int(platform::cameraRestricted)}) {
        SCOPED_TRACE(status);
        platform::sim::setCameraAuthorization(status);
        platform::sim::setCameraAccessAnswer(false);
        marks.clear();
        for (bool autoRun : {false, true}) {
            delegate.setSelectedRow(2);
            AutoRunControl::AutoRun()->setRunning(autoRun);
            show();
            EXPECT_EQ(marks.last(), "Camera:0");
            EXPECT_EQ(screen->cameraHintLabel()->text(), permission);
            EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusFailed);
            EXPECT_FALSE(screen->isTesting());
            EXPECT_EQ(platform::sim::runningCameraStreams(), 0);
            QCoreApplication::processEvents();
            EXPECT_EQ(row(), autoRun ? 4 : 2) << "under the auto run the run moves on";
            AutoRunControl::AutoRun()->setRunning(false);
            screen->viewWillDisappear();
        }
    }
}

// This computer's own camera standing in for the Mac's (TESSIV_CAMERA=real), missing or one that
// cannot be opened, is no fault of the Mac: the exam is not available and says which device of
// this computer failed it; neither a new Start nor the count running out fails it.
TEST_F(CameraScreen, ThisComputersMissingOrUnopenableCameraIsNotAvailableAndNeverFails)
{
    using platform::sim::ComputerDeviceTrial;
    const struct
    {
        ComputerDeviceTrial trial;
        QString notice;
    } cases[] = {
        {ComputerDeviceTrial::missing, CustomUtil::langStr("LOCALIZE_EXAM_CAMERA_COMPUTER_NONE")},
        {ComputerDeviceTrial::cannotOpen,
         CustomUtil::langStr("LOCALIZE_EXAM_CAMERA_COMPUTER_CANNOT_OPEN").arg(platform::sim::kTrialCameraName)},
    };
    for (const auto &c : cases) {
        platform::sim::setComputerCameraTrial(c.trial);
        for (bool autoRun : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(c.trial) << (autoRun ? " auto run" : ""));
            marks.clear();
            delegate.setCheckKeys({-1, -3, -1, -3, -1});
            delegate.setSelectedRow(2);
            AutoRunControl::AutoRun()->setRunning(autoRun);
            show();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            ASSERT_FALSE(marks.isEmpty());
            EXPECT_EQ(marks.last(), "Camera:-2");
            EXPECT_FALSE(marks.contains("Camera:0"));
            EXPECT_EQ(screen->cameraHintLabel()->text(), c.notice);
            EXPECT_NE(c.notice.left(9), "LOCALIZE_");
            EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
            EXPECT_FALSE(screen->isTesting());
            EXPECT_EQ(row(), autoRun ? 4 : 2) << "under the auto run the run moves on";
            AutoRunControl::AutoRun()->setRunning(false);

            screen->startButtonPressed();
            QCoreApplication::processEvents();
            for (int i = 0; i < 20; ++i)
                TimeSeam::advance(1000);
            QCoreApplication::processEvents();
            EXPECT_EQ(marks.last(), "Camera:-2");
            EXPECT_FALSE(marks.contains("Camera:0")) << "a Start again finds the camera as it was";
            EXPECT_FALSE(screen->isTesting());
            screen->viewWillDisappear();
        }
    }
}

TEST_F(CameraScreen, AFailUnderAutoRunStopsTheCameraBeforeTheRowMoves)
{
    AutoRunControl::AutoRun()->setRunning(true);
    show();
    ASSERT_TRUE(screen->isTesting());
    ASSERT_EQ(platform::sim::runningCameraStreams(), 2);
    for (int i = 0; i < 16; ++i)
        TimeSeam::advance(1000);
    EXPECT_EQ(marks.last(), "Camera:0") << "the time-out fails the exam";
    EXPECT_EQ(row(), 2);
    EXPECT_EQ(platform::sim::runningCameraStreams(), 0) << "reader and session stopped first";
    EXPECT_FALSE(screen->codeReader()->isRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(row(), 4);
}

TEST_F(CameraScreen, AfterLeavingNoSessionRunsAndNoFrameIsProcessed)
{
    show();
    screen->startButtonPressed();
    film("blank");
    // A frame handled on the queue but not yet drawn when the screen goes.
    platform::sim::setCameraScene("qr");
    platform::sim::deliverCameraFrame();
    platform::sim::waitForCameraFrames();
    screen->viewWillDisappear();
    QCoreApplication::processEvents();
    EXPECT_EQ(platform::sim::runningCameraStreams(), 0);
    EXPECT_FALSE(screen->captureSession()->hasSession());
    EXPECT_TRUE(screen->preView()->frame().isNull());
    film("qr");
    film("face");
    EXPECT_EQ(marks, QStringList{"Camera:-1"}) << "leaving records nothing";

    // The next appearance prepares everything anew.
    show();
    EXPECT_EQ(platform::sim::runningCameraStreams(), 2);
    film("qr");
    EXPECT_EQ(marks.last(), "Camera:1");
}

} // namespace
