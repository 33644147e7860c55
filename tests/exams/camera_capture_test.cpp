// The camera exam's capture session on the simulated camera: the capture form by machine, what a
// device-input error and each access authorisation lead to, faces found on the session's queue
// and handed to the main thread, and nothing handled after the session is dropped.
#include "exams/media/camera_capture.h"

#include "platform/camera.h"
#include "platform/sim_control.h"
#include "support/code_pictures.h"
#include "support/log_records_capture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Each test loads the same machine profile and hands frame delivery to the test. The log is
// drained so earlier records do not leak into its checks.
class CaptureSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json")));
        platform::sim::setCameraFramesPacedByHand(true);
        drainLoggedRecords();
    }
    void TearDown() override
    {
        platform::sim::setCameraFramesPacedByHand(false);
        // The profile is loaded again and TESSIV_MACHINE unset, so a machine chosen by a test does
        // not carry into the next one.
        platform::sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json"));
        qunsetenv("TESSIV_MACHINE");
        drainLoggedRecords();
    }
    // Delivers one frame and waits until the capture queue has handled it. It then runs the main
    // thread's events, so the hand-over reaches the signal spies.
    static void film()
    {
        platform::sim::deliverCameraFrame();
        platform::sim::waitForCameraFrames();
        QCoreApplication::processEvents();
    }
    // Lets an access request answer and its hand-over to the main thread run.
    static void answerAccessRequests()
    {
        // Every global pool task has to end before the events run, since a hand-over is delivered
        // only after a task has posted it.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    const CameraCapture::MachineFacts facts{2018, QStringLiteral("MacBookPro15,1"),
                                            QStringLiteral("MacBook Pro (15-inch, 2018)")};
};

} // namespace

TEST_F(CaptureSession, CaptureFormByMachine)
{
    struct Case
    {
        CameraCapture::MachineFacts facts;
        bool supports720;
        QSize frame;
        const char *line;
    };
    const Case cases[] = {
        {facts, true, QSize(1280, 720), "Set to 1280x720"},
        {facts, false, QSize(640, 480), "Set to 1280x720"},
        {{2011, QStringLiteral("MacBookPro8,1"), {}}, true, QSize(640, 480), "Set 640x480 for older macbook or 12-inch model"},
        {{0, QStringLiteral("MacBookPro15,1"), {}}, true, QSize(640, 480), "Set 640x480 for older macbook or 12-inch model"},
        {{2017, QStringLiteral("MacBook10,1"), {}}, true, QSize(640, 480), "Set 640x480 for older macbook or 12-inch model"},
    };
    for (const Case &c : cases) {
        platform::sim::setCameraSupports1280x720(c.supports720);
        // A new capture for each case keeps one case's session from shaping the next.
        CameraCapture capture;
        QSignalSpy frames(&capture, &CameraCapture::frameReady);
        ASSERT_TRUE(capture.prepareCapture(c.facts));
        EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), QString::fromLatin1(c.line), 1)) << c.line;
        capture.startRunning();
        film();
        ASSERT_EQ(frames.size(), 1);
        // The frame is the signal's first argument.
        EXPECT_EQ(frames[0][0].value<QImage>().size(), c.frame) << c.facts.modelID.toStdString();
    }
}

TEST_F(CaptureSession, AnInputErrorIsShownAndLogged)
{
    platform::sim::setCameraInputError(QStringLiteral("The device is being used by another application."));
    CameraCapture capture;
    QSignalSpy hints(&capture, &CameraCapture::hintChanged);
    // An input error ends preparation without a session and raises exactly one hint, whose text is
    // the device's error message.
    EXPECT_FALSE(capture.prepareCapture(facts));
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0][0].toString(), QStringLiteral("The device is being used by another application."));
    EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(),
                                QStringLiteral("videoInput error: The device is being used by another application."), 3));
    EXPECT_FALSE(capture.hasSession());
}

TEST_F(CaptureSession, WithoutAnInputTheAuthorisationDecides)
{
    struct Case
    {
        int status;
        std::optional<bool> answer;
        const char *log;
        QString hint;
        bool failureLine;
        bool preparedAfterAnswer;
    };
    const QString permission = QStringLiteral("LOCALIZE_EXAM_CAMERA_PERMISSION_MESSAGE");
    const Case cases[] = {
        {platform::cameraNotDetermined, true, "AVAuthorizationStatusNotDetermined", {}, true, true},
        {platform::cameraNotDetermined, false, "AVAuthorizationStatusNotDetermined", {}, true, false},
        {platform::cameraDenied, std::nullopt, "AVAuthorizationStatusDenied", permission, true, false},
        {platform::cameraRestricted, std::nullopt, "AVAuthorizationStatusRestricted", permission, true, false},
        {9, std::nullopt, "AVAuthorizationStatus Unknown Error", QStringLiteral("ERROR"), false, false},
    };
    for (const Case &c : cases) {
        platform::sim::setCameraAuthorization(c.status);
        platform::sim::setCameraAccessAnswer(c.answer);
        CameraCapture capture;
        QSignalSpy hints(&capture, &CameraCapture::hintChanged);
        EXPECT_FALSE(capture.prepareCapture(facts)) << c.log;
        const QList<LoggedRecord> logged = drainLoggedRecords();
        EXPECT_TRUE(hasLoggedRecord(logged, QStringLiteral("prepareCapture failure"), 0)) << c.log;
        EXPECT_TRUE(hasLoggedRecord(logged, QString::fromLatin1(c.log), 3)) << c.log;
        // The unknown status 9 logs its error but not this level-2 line, which the four known
        // statuses do log.
        EXPECT_EQ(hasLoggedRecord(logged, QStringLiteral("Camera prepareCapture failure"), 2), c.failureLine) << c.log;
        // With no hint sent, the null QString is compared, which equals a case's empty hint.
        EXPECT_EQ(hints.isEmpty() ? QString() : hints.last()[0].toString(), c.hint) << c.log;
        // A granted request prepares the session again, which waits for the next appearance.
        answerAccessRequests();
        EXPECT_EQ(capture.hasSession(), c.preparedAfterAnswer) << c.log;
        EXPECT_FALSE(capture.isRunning());
        // The simulation is reset between cases, so one case's authorisation and answer do not
        // carry over.
        platform::sim::reset();
    }
}

TEST_F(CaptureSession, AuthorisedWithoutAnInputIsTriedOnceMore)
{
    // With input creation failing, preparation tries it twice, each try logging the same line
    // before it.
    platform::sim::injectFailure(QStringLiteral("camera.deviceInput"));
    CameraCapture capture;
    EXPECT_FALSE(capture.prepareCapture(facts));
    const QList<LoggedRecord> logged = drainLoggedRecords();
    const auto tries = std::count_if(logged.begin(), logged.end(), [](const LoggedRecord &r) {
        return r.message == QStringLiteral("before AVCaptureDeviceInput *videoInput init");
    });
    EXPECT_EQ(tries, 2);

    // With the input back, preparation succeeds.
    platform::sim::clearFailure(QStringLiteral("camera.deviceInput"));
    // The same capture object prepares again once the failure is gone.
    EXPECT_TRUE(capture.prepareCapture(facts));
}

TEST_F(CaptureSession, FacesAreFoundOnTheQueueAndHandedOnUntilTheSessionIsDropped)
{
    // The test is skipped, not failed, when the face photograph is not installed.
    if (CodePictures::facePhotoPath().isEmpty())
        GTEST_SKIP() << "the face photograph of opencv-doc is not installed";
    CameraCapture capture;
    QSignalSpy frames(&capture, &CameraCapture::frameReady);
    ASSERT_TRUE(capture.prepareCapture(facts));
    capture.startRunning();

    platform::sim::setCameraScene(QStringLiteral("face"));
    film();
    ASSERT_EQ(frames.size(), 1);
    // The second argument is the list of faces found and the third is the video's full rectangle.
    EXPECT_EQ(frames[0][1].value<QList<FaceFeature>>().size(), 1);
    EXPECT_EQ(frames[0][2].toRectF(), QRectF(0, 0, 1280, 720));

    // With face detection off the picture still comes, without faces.
    capture.setFaceDetection(false);
    film();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_TRUE(frames[1][1].value<QList<FaceFeature>>().isEmpty());
    capture.setFaceDetection(true);

    // A frame handled before the drop but handed on after it is not delivered.
    platform::sim::deliverCameraFrame();
    platform::sim::waitForCameraFrames();
    capture.deallocSession();
    QCoreApplication::processEvents();
    // A frame filmed after the drop brings no signal, and no stream is left running.
    film();
    EXPECT_EQ(frames.size(), 2);
    EXPECT_EQ(platform::sim::runningCameraStreams(), 0);
}
