#pragma once
// The live code reader of the camera exam: it films with a camera of its own choosing, decodes
// every frame it gets on its own queue (late frames are dropped) and reports each code to the
// thread that owns it once as it comes into view, not at every frame it stays there. It shares the
// camera with any capture session open at the same time.
#include "platform/camera.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class LiveCodeReader : public QObject
{
    Q_OBJECT
public:
    explicit LiveCodeReader(QObject *parent = nullptr);
    ~LiveCodeReader() override;

    // The camera facing the operator: the machine's default video device.
    bool useFrontCamera();
    void setCamera(const QString &uniqueID) { m_camera = uniqueID; }
    QString camera() const { return m_camera; }
    void setFocusMode(platform::CameraFocusMode mode) { m_focusMode = mode; }

    // False when the camera gives no stream.
    bool start();
    // No result is reported after stop() returns.
    void stop();
    bool isRunning() const { return bool(m_stream); }

signals:
    void codeRead(const QString &text, int format);

private:
    QString m_camera;
    platform::CameraFocusMode m_focusMode = platform::CameraFocusMode::continuousAutoFocus;
    std::unique_ptr<platform::CaptureStream> m_stream;
    std::shared_ptr<std::atomic<bool>> m_live;
};
