#include "exams/media/camera_view_controller.h"

#include "app/app_delegate.h"
#include "app/computer_device_notice.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/timer_seam.h"
#include "exams/media/camera_capture.h"
#include "exams/media/camera_capture_rules.h"
#include "exams/media/camera_preview_view.h"
#include "exams/media/live_code_reader.h"
#include "service/quenvo_log_sender.h"
#include "shell/auto_run_control.h"
#include "shell/exam_run_rules.h"
#include "shell/run_state.h"

#include <QBoxLayout>
#include <QLabel>

#include <cstdio>

namespace {

void log(const QString &line, uint level = 1)
{
    QuenvoLogSender::sharedInstance().addLog(line, TimeSeam::now(), level);
}

// The machine facts the capture form depends on, from the device-information object.
CameraCapture::MachineFacts machineFacts()
{
    CameraCapture::MachineFacts facts;
    facts.modelID = RunState::modelIdentifier();
    facts.modelNameFromWeb = RunState::modelNameFromWeb();
    if (AppDelegate *delegate = AppDelegate::shared())
        if (QObject *info = delegate->deviceInfo())
            facts.produceYear = info->property("ProduceYear").toInt();
    return facts;
}

} // namespace

CameraViewController::CameraViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::camera()->key(), ExamItem::camera()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.selectsOwnRow = SelectOwnRow::onDidAppear;
    cycle.appearLog = QStringLiteral("Camera view did appear");
    cycle.doneLog = QStringLiteral("Camera Done");
    cycle.failLog = QStringLiteral("Camera Failed");
    // Not available (this computer's camera failed it) hands over as Fail does.
    cycle.notAvailable = cycle.fail;
    // The camera decides: a face or a code passes, the countdown fails.
    setUsesVerdictButtons(false);

    m_hintLabel = new QLabel(this);
    m_hintLabel->setObjectName(QStringLiteral("CameraHintLabel"));
    m_hintLabel->setAlignment(Qt::AlignCenter);
    m_hintLabel->setWordWrap(true);
    QFont font = m_hintLabel->font();
    font.setPointSize(16);
    m_hintLabel->setFont(font);
    m_preview = new CameraPreviewView(this);
    m_preview->setObjectName(QStringLiteral("preView"));
    contentLayout()->addWidget(m_hintLabel);
    contentLayout()->addWidget(m_preview, 1);

    m_capture = new CameraCapture(this);
    connect(m_capture, &CameraCapture::hintChanged, this, &CameraViewController::showHint);
    connect(m_capture, &CameraCapture::frameReady, this, &CameraViewController::frameArrived);
    connect(m_capture, &CameraCapture::computerCameraFailed, this, &CameraViewController::computerCameraFailed);
}

CameraViewController::~CameraViewController() { deallocSession(); }

void CameraViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    log(QStringLiteral("Camera view did load"));
    log(QStringLiteral("Camera view did load 09142020"));
    std::fprintf(stderr, "%s [Line %d] | Camera view did load 09142020\n", Q_FUNC_INFO, __LINE__);
    m_faceDetection = true;
    m_qrCodeScan = true;
    m_capture->setFaceDetection(m_faceDetection);
    QString hint = QStringLiteral("LOCALIZE_EXAM_CAMERA_HINT_QRCODE_FACE");
    if (m_faceDetection && !m_qrCodeScan)
        hint = QStringLiteral("LOCALIZE_EXAM_CAMERA_HINT_FACE");
    else if (!m_faceDetection && m_qrCodeScan)
        hint = QStringLiteral("LOCALIZE_EXAM_CAMERA_HINT_QRCODE");
    showHint(hint);
}

void CameraViewController::showHint(const QString &hint)
{
    m_hintLabel->setText(hint.startsWith(QLatin1String("LOCALIZE_")) ? CustomUtil::langStr(hint) : hint);
}

void CameraViewController::viewWillAppear()
{
    log(QStringLiteral("Camera view will appear 09142020"));
    ExamScreenFrame::viewWillAppear();
    log(QStringLiteral("Camera view will appear after setting _EventMonitor"));
    log(QStringLiteral("Camera view will appear finished"));
}

void CameraViewController::prepareForTest()
{
    // Once per appearance, after the auto run is observed: a new session, reader and picture.
    bool prepared = true;
    if (!m_capture->hasSession()) {
        log(QStringLiteral("[self prepareCapture]"));
        prepared = m_capture->prepareCapture(machineFacts());
        if (prepared)
            log(QStringLiteral("[self prepareCapture] returns true"));
    }
    if (!prepared) {
        log(QStringLiteral("[self prepareCapture] returns FALSE"), 3);
        if (const auto fault = m_capture->computerCameraFault()) {
            computerCameraFailed(*fault);
            return;
        }
        SetStatusForButton(startButton(), QStringLiteral("Failed"));
        FailButtonPressed();
        return;
    }
    setupCodeReader();
    startReadingCodes();
    settingPreview();
    log(QStringLiteral("Camera View Did Appear"));
}

void CameraViewController::computerCameraFailed(const QString &deviceName)
{
    // This computer lacks what would film the Mac's camera: the Mac is not judged. A pass already
    // given stands.
    showHint(ComputerDeviceNotice::camera(deviceName));
    if (m_codeReader)
        m_codeReader->stop();
    m_capture->stopRunning();
    if (examResult() != ExamRunRules::markPassed)
        NotAvailableButtonPressed();
}

void CameraViewController::setupCodeReader()
{
    log(QStringLiteral("[self setupCodeReader]"));
    delete m_codeReader;
    m_codeReader = new LiveCodeReader(this);
    m_codeReader->useFrontCamera();
    m_codeReader->setFocusMode(platform::CameraFocusMode::continuousAutoFocus);
    connect(m_codeReader, &LiveCodeReader::codeRead, this, &CameraViewController::codeArrived);
}

void CameraViewController::settingPreview()
{
    m_preview->clear();
    m_capture->startRunning();
}

void CameraViewController::frameArrived(const QImage &frame, const QList<FaceFeature> &faces,
                                        const QRectF &videoBox)
{
    // The marks are drawn here, on the GUI thread; a face counts only while a test runs.
    m_preview->showFrame(frame, faces, videoBox);
    if (!faces.isEmpty() && isTesting())
        DoneButtonPressed();
}

void CameraViewController::codeArrived(const QString &text, int format)
{
    if (!m_qrCodeScan)
        return;
    // What a code says stays out of the log: that one was found, its format and length. The
    // reader reports a code once as it comes into view.
    log(QStringLiteral("Code found, Format: %1, Length: %2")
            .arg(CameraCaptureRules::barcodeFormatToString(format))
            .arg(text.size()),
        2);
    // A code counts while the exam is open: before any verdict, Start pressed or not.
    if (examResult() == ExamRunRules::markNotTested)
        DoneButtonPressed();
}

void CameraViewController::startReadingCodes()
{
    // Codes count only while the exam is open: a decided exam is not read until Start opens it.
    if (!m_codeReader || m_codeReader->isRunning() || examResult() != ExamRunRules::markNotTested)
        return;
    m_codeReader->start();
    log(QStringLiteral("[codeReader start]"));
}

void CameraViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    // This computer's camera failed this showing: a new Start finds it as it was.
    if (const auto fault = m_capture->computerCameraFault()) {
        computerCameraFailed(*fault);
        return;
    }
    // Start opens the exam: the reader of this showing reads again (a showing under way only; an
    // appearance prepares its own reader after this).
    if (m_capture->hasSession())
        startReadingCodes();
}

void CameraViewController::testFinished()
{
    // Decided, the exam takes no more codes: reading stops until Start opens it again. A failure
    // under the auto run stops the capture too, before the run moves on.
    if (m_codeReader)
        m_codeReader->stop();
    if (examResult() == ExamRunRules::markFailed && AutoRunControl::AutoRun()->Running())
        m_capture->stopRunning();
}

void CameraViewController::deallocSession()
{
    m_preview->clear();
    if (m_codeReader)
        m_codeReader->stop();
    m_capture->deallocSession();
}

void CameraViewController::viewWillDisappear()
{
    deallocSession();
    ExamScreenFrame::viewWillDisappear();
}
