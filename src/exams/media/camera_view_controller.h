#pragma once
// The test screen of the camera. While shown it films with the default camera twice at once: a
// capture session of its own feeds the live picture and the face search, and a live code reader
// decodes codes. A face found after Start passes the exam; a code decoded while the exam is open
// (not yet passed or failed) passes it whether or not Start was pressed. The reader reads only
// while the exam is open: a verdict stops it, and Start opens the exam and starts it again. A
// camera that cannot be prepared fails the exam as soon as the screen is shown.
#include "exams/exam_screen_frame.h"
#include "exams/media/face_detector.h"

class CameraCapture;
class CameraPreviewView;
class LiveCodeReader;
class QLabel;

class CameraViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit CameraViewController(QWidget *parent = nullptr);
    ~CameraViewController() override;

    void initializeObjects() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void prepareForTest() override;

    // Drops the session, the reader and the picture: nothing of the camera runs after it.
    void deallocSession();

    CameraCapture *captureSession() const { return m_capture; }
    LiveCodeReader *codeReader() const { return m_codeReader; }
    CameraPreviewView *preView() const { return m_preview; }
    QLabel *cameraHintLabel() const { return m_hintLabel; }

    void startTesting() override;

protected:
    void testFinished() override;

private:
    void setupCodeReader();
    void startReadingCodes();
    void settingPreview();
    void showHint(const QString &hint);
    void frameArrived(const QImage &frame, const QList<FaceFeature> &faces, const QRectF &videoBox);
    // This computer's camera (missing: empty name) cannot film: not available, with the reason.
    void computerCameraFailed(const QString &deviceName);
    void codeArrived(const QString &text, int format);

    bool m_faceDetection = true;
    bool m_qrCodeScan = true;
    CameraCapture *m_capture = nullptr;
    LiveCodeReader *m_codeReader = nullptr;
    CameraPreviewView *m_preview = nullptr;
    QLabel *m_hintLabel = nullptr;
};
