#pragma once
// The camera exam's capture session, free of widgets: it prepares the default camera (device
// input, access authorisation, the capture form by machine), runs the session, searches each
// frame for faces on the session's own queue "VideoDataOutputQueue" and hands the frame, the
// faces found and the frame's box to the thread that owns it, where the preview and its marks
// are drawn. Frames that arrive while the queue is busy are dropped.
#include "exams/media/face_detector.h"

#include <QImage>
#include <QObject>
#include <QRectF>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class CaptureStream;
}

class CameraCapture : public QObject
{
    Q_OBJECT
public:
    // The machine facts the capture form depends on.
    struct MachineFacts
    {
        int produceYear = 0; // 0 when unknown
        QString modelID;
        QString modelNameFromWeb;
    };

    explicit CameraCapture(QObject *parent = nullptr);
    ~CameraCapture() override;

    void setFaceDetection(bool on) { m_faceDetection = on; }
    bool faceDetection() const { return m_faceDetection; }

    // Builds and configures a new session. False when the camera cannot be prepared; the reason
    // for the operator then comes by hintChanged (an error's description, the permission
    // message key, or "ERROR").
    bool prepareCapture(const MachineFacts &facts);
    bool hasSession() const { return bool(m_stream); }
    // Starts the prepared session (no session: nothing).
    void startRunning();
    void stopRunning();
    bool isRunning() const;
    // Stops and drops the session: no frame is handled or handed on after this returns.
    void deallocSession();

    QSize frameSize() const { return m_frameSize; }

    // When the frames come from this computer's own camera (TESSIV_CAMERA=real) and it failed
    // this session: its name, or an empty name when this computer has no camera. Nothing
    // otherwise; a new preparation clears it.
    std::optional<QString> computerCameraFault() const { return m_computerFault; }

signals:
    // `hint` is a "LOCALIZE_" key or a text of its own (an error's description, "ERROR").
    void hintChanged(const QString &hint);
    // One frame with the faces found in it (none while face detection is off) and its box.
    void frameReady(const QImage &frame, const QList<FaceFeature> &faces, const QRectF &videoBox);
    // This computer's camera, prepared, could not be opened after all (see computerCameraFault).
    void computerCameraFailed(const QString &deviceName);

private:
    enum class Attempt { first, repeat };
    bool prepare(const MachineFacts &facts, Attempt attempt);
    void handleFrame(const QImage &frame);

    bool m_faceDetection = true;
    std::unique_ptr<platform::CaptureStream> m_stream;
    std::shared_ptr<std::atomic<bool>> m_live;
    QSize m_frameSize;
    std::optional<QString> m_computerFault;
    // Owned by the session's queue: made on its first frame.
    std::unique_ptr<FaceDetector> m_detector;
    // One frame at a time on its way to the owner's thread.
    std::shared_ptr<std::atomic<bool>> m_handOverPending;
};
