/*
 * Prepares and runs one camera capture session and hands its frames to the owning thread. prepare
 * finds the default device and opens a stream in the form CameraCaptureRules picks from the
 * machine facts. When no input was made, the authorisation status decides whether to fail, ask for
 * access or try once more. Frames are searched for faces on the session's queue and posted back as
 * frameReady. Shared atomic flags let already-queued work notice that its session has been
 * dropped.
 */
#include "exams/media/camera_capture.h"

#include "app/timer_seam.h"
#include "exams/media/camera_capture_rules.h"
#include "platform/camera.h"
#include "platform/host.h"
#include "service/quenvo_log_sender.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QVersionNumber>

namespace {

void log(const QString &line, uint level = 1)
{
    QuenvoLogSender::sharedInstance().addLog(line, TimeSeam::now(), level);
}

const QString kPermissionMessage = QStringLiteral("LOCALIZE_EXAM_CAMERA_PERMISSION_MESSAGE");

} // namespace

CameraCapture::CameraCapture(QObject *parent) : QObject(parent) {}

CameraCapture::~CameraCapture() { deallocSession(); }

bool CameraCapture::prepareCapture(const MachineFacts &facts) { return prepare(facts, Attempt::first); }

bool CameraCapture::prepare(const MachineFacts &facts, Attempt attempt)
{
    // Any earlier session is dropped first, so its queued frames and fault reports see their live
    // flag turned false.
    deallocSession();
    log(QStringLiteral("before captureSession init"));
    log(QStringLiteral("after captureSession init"));
    log(QStringLiteral("before AVCaptureDevice *device init"));
    m_computerFault.reset();
    platform::Cameras &cameras = platform::cameras();
    const std::optional<platform::CameraIdentity> device = cameras.defaultVideoDevice();
    if (!device && cameras.isComputerDevice()) {
        // This computer's camera stands in for the Mac's and it has none: nothing to ask for.
        log(QStringLiteral("This computer has no camera"), 3);
        // An empty name, as opposed to no value, records that this computer has no camera at all.
        m_computerFault = QString();
        return false;
    }
    log(QStringLiteral("before AVCaptureDeviceInput *videoInput init"));
    // Without a device a default-constructed input is used, so the outcome rests on its hasError
    // and made flags.
    const platform::CameraDeviceInput input = device ? cameras.deviceInput(device->uniqueID)
                                                     : platform::CameraDeviceInput{};
    if (input.hasError()) {
        emit hintChanged(input.errorDescription);
        log(QStringLiteral("videoInput error: %1").arg(input.errorDescription), 3);
        return false;
    }
    log(QStringLiteral("Camera modelID = %1").arg(device ? device->modelID : QStringLiteral("(null)")));
    log(QStringLiteral("Camera uniqueID = %1").arg(device ? device->uniqueID : QStringLiteral("(null)")));

    if (input.made) {
        log(QStringLiteral("before [captureSession beginConfiguration]"));
        log(QStringLiteral("before [captureSession addInput:videoInput]"));
        const QString yearLine =
            QStringLiteral("testDelegate.deviceInfo.ProduceYear.intValue = %1").arg(facts.produceYear);
        log(yearLine, 1);
        QuenvoLogSender::sharedInstance().addLog(yearLine);
        log(QStringLiteral("testDelegate.deviceInfo.ModelNameFromWeb = %1").arg(facts.modelNameFromWeb));
        // The form depends on the production year, the model and whether the camera supports 1280
        // x 720; fixed640x480 adds an explicit output size on top of the preset.
        const auto form = CameraCaptureRules::captureForm(
            facts.produceYear, facts.modelID,
            cameras.supportsPreset(device->uniqueID, platform::CapturePreset::hd1280x720));
        platform::CaptureSettings settings;
        settings.preset = form.preset;
        if (form.fixed640x480) {
            log(QStringLiteral("Set 640x480 for older macbook or 12-inch model"));
            settings.outputSize = QSize(640, 480);
            log(QStringLiteral("After Set AVCaptureSessionPreset640x480"));
        } else {
            log(QStringLiteral("Set to 1280x720"));
        }
        m_stream = cameras.openStream(device->uniqueID, settings, QStringLiteral("VideoDataOutputQueue"));
        if (!m_stream) {
            if (cameras.isComputerDevice()) {
                log(QStringLiteral("This computer's camera cannot be opened"), 3);
                m_computerFault = device->localizedName;
            }
            return false;
        }
        // An explicit output size wins; otherwise the frame size is the preset's own size.
        m_frameSize = settings.outputSize.value_or(platform::presetSize(settings.preset));
        // Each session gets fresh flags; closures still queued for an old session hold that
        // session's live flag, which deallocSession set to false.
        m_live = std::make_shared<std::atomic<bool>>(true);
        m_handOverPending = std::make_shared<std::atomic<bool>>(false);
        // The handler captures this without a guard, so the stream must be stopped before the
        // object goes away; the destructor does this through deallocSession.
        m_stream->setFrameHandler([this](const QImage &frame) { handleFrame(frame); });
        if (cameras.isComputerDevice()) {
            // The device's error may come on any thread; it is reported on this object's, once
            // per session.
            auto live = m_live;
            const QString name = device->localizedName;
            m_stream->setFaultHandler([this, live, name](const QString &error) {
                QMetaObject::invokeMethod(
                    this,
                    [this, live, name, error] {
                        // A late report from a dropped session, or a second fault after one has
                        // already been recorded, does nothing.
                        if (!*live || m_computerFault)
                            return;
                        log(QStringLiteral("This computer's camera cannot be opened: %1").arg(error), 3);
                        m_computerFault = name;
                        emit computerCameraFailed(name);
                    },
                    Qt::QueuedConnection);
            });
        }
        return true;
    }

    // Neither an input nor an error: the access authorisation decides.
    log(QStringLiteral("prepareCapture failure"), 0);
    // Before 10.14 no authorisation status is read: the permission message is shown and the call
    // fails.
    if (platform::host().osVersion() < QVersionNumber(10, 14)) {
        log(QStringLiteral("AVAuthorizationStatus Fallback on earlier versions"), 3);
        emit hintChanged(kPermissionMessage);
    } else {
        using Step = CameraCaptureRules::AuthorizationStep;
        // The rules turn the status into an optional log line, a hint for the operator and the
        // step to take next.
        const Step step = CameraCaptureRules::authorizationStep(cameras.authorizationStatus());
        if (!step.logLine.isEmpty())
            log(step.logLine, 3);
        if (step.hint == Step::hintPermissionMessage)
            emit hintChanged(kPermissionMessage);
        else if (step.hint == Step::hintErrorText)
            emit hintChanged(QStringLiteral("ERROR"));
        switch (step.then) {
        case Step::failAtOnce:
            return false;
        case Step::askForAccess: {
            // A granted access prepares the session again (on this object's thread); it runs
            // once the screen is shown again.
            QPointer<CameraCapture> self(this);
            // A denied request does nothing. A granted one posts a repeat preparation to the
            // application's thread, which is skipped if this object is gone. This call still
            // returns false now.
            cameras.requestAccess([self, facts](bool granted) {
                if (!granted)
                    return;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, facts] {
                        if (self)
                            self->prepare(facts, Attempt::repeat);
                    },
                    Qt::QueuedConnection);
            });
            break;
        }
        case Step::prepareAgain:
            // Authorised but without an input: one more try, then the exam fails.
            if (attempt == Attempt::first)
                prepare(facts, Attempt::repeat);
            break;
        }
    }
    log(QStringLiteral("Camera prepareCapture failure"), 2);
    return false;
}

void CameraCapture::startRunning()
{
    if (m_stream)
        m_stream->start();
}

void CameraCapture::stopRunning()
{
    if (m_stream)
        m_stream->stop();
}

bool CameraCapture::isRunning() const { return m_stream && m_stream->isRunning(); }

void CameraCapture::deallocSession()
{
    // Queued frames and fault reports check this flag, so none of them emits anything once the
    // session is dropped.
    if (m_live)
        *m_live = false;
    if (m_stream)
        m_stream->stop();
    m_stream.reset();
    m_live.reset();
    m_computerFault.reset();
    m_handOverPending.reset();
}

void CameraCapture::handleFrame(const QImage &frame)
{
    QList<FaceFeature> faces;
    if (m_faceDetection) {
        // The detector is created on the first frame that arrives with detection on, on the thread
        // that delivers the frames.
        if (!m_detector)
            m_detector = std::make_unique<FaceDetector>();
        faces = m_detector->detect(frame);
    }
    // The owner's thread draws one frame at a time; frames that come meanwhile are not queued.
    // A frame with faces always goes, so that no face is lost.
    auto pending = m_handOverPending;
    // exchange sets the flag and returns its previous value. While a hand-over is still pending, a
    // frame without faces is dropped, but a frame with faces is posted anyway.
    if (pending->exchange(true) && faces.isEmpty())
        return;
    const QRectF videoBox(QPointF(0, 0), QSizeF(frame.size()));
    auto live = m_live;
    QMetaObject::invokeMethod(
        this,
        [this, live, pending, frame, faces, videoBox] {
            // The flag is cleared before the signal is emitted, so the next frame can already be
            // posted while this one is being drawn.
            pending->store(false);
            if (*live)
                emit frameReady(frame, faces, videoBox);
        },
        Qt::QueuedConnection);
}
