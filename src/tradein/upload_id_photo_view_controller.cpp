/*
 * Runs the ID photo page: two fixed-size dark panels, one per side of the card, each with a
 * shutter, and a live camera picture shown in the panel of the side to take next. Preview frames
 * arrive off the main thread and pass through a shared FrameHandOver (a mutex, the newest frame
 * and a pending flag), so at most one queued showLiveFrame call exists at a time. A click goes
 * takePicture, then captureStill, then shotTaken, which keeps the JPEG, lays the photo over its
 * panel and moves the live label from preview1 to preview2 and then to none, which stops the
 * stream. Next posts both photos with the order and user IDs; uploadReplied keeps the photos on
 * failure and wipes them on success. Each showing clears everything and starts capture on the next
 * event-loop turn.
 */
#include "tradein/upload_id_photo_view_controller.h"

#include "app/app_delegate.h"
#include "app/computer_device_notice.h"
#include "app/custom_util.h"
#include "platform/camera.h"
#include "platform/still_capture.h"
#include "service/quenvo_log_sender.h"
#include "tradein/partner_request.h"
#include "tradein/recycle_data.h"
#include "tradein/tradein_rules.h"

#include <QBuffer>
#include <QMetaObject>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>

namespace {

// Both panels and every picture in them use this size; panelPixmap scales to cover it, so a
// 1920×1080 frame becomes 427×240 and the centred label's overflow is cut off by the fixed-size
// panel.
constexpr QSize kPanelSize(320, 240);

QString text(const char *key)
{
    return CustomUtil::localizedString(QLatin1String(key));
}

QWidget *makePanel(QWidget *parent, const char *objectName)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(objectName));
    panel->setFixedSize(kPanelSize);
    panel->setAttribute(Qt::WA_StyledBackground);
    // The selector names this panel's object, so the dark background does not spread to its child
    // labels; a plain QWidget needs WA_StyledBackground to paint a style-sheet background at all.
    panel->setStyleSheet(QStringLiteral("#%1 { background-color: rgb(64, 64, 64); }").arg(QLatin1String(objectName)));
    auto *layout = new QGridLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return panel;
}

// JPEG with the compression factor 0.5.
QByteArray jpegOf(const QImage &picture)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // An empty result stands for "no photo": shotTaken stores nothing and keeps the live picture
    // where it is.
    if (!picture.save(&buffer, "JPG", 50))
        return {};
    return data;
}

QPixmap panelPixmap(const QImage &picture)
{
    return QPixmap::fromImage(picture.scaled(kPanelSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
}

QLabel *pictureLabel(QWidget *panel, const QPixmap &picture, const char *objectName)
{
    auto *label = new QLabel(panel);
    label->setObjectName(QLatin1String(objectName));
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(picture);
    return label;
}

} // namespace

// The mutex guards both fields. The frame handler holds its own shared_ptr copy, so the struct
// stays alive as long as that handler does.
struct UploadIdPhotoViewController::FrameHandOver
{
    std::mutex mutex;
    QImage frame;
    bool pending = false; // a hand-over to the main thread is queued
};

UploadIdPhotoViewController::UploadIdPhotoViewController(QWidget *parent)
    : TradeInPage(parent), m_handOver(std::make_shared<FrameHandOver>())
{
    auto *layout = new QVBoxLayout(this);
    TitleLabel = TradeInLook::makeTitleLabel(this, QStringLiteral("TitleLabel"));
    NoCameraLabel = new QLabel(this);
    NoCameraLabel->setObjectName(QStringLiteral("NoCameraLabel"));
    NoCameraLabel->setWordWrap(true);
    NoCameraLabel->hide();
    SpinningIndicator = new QProgressBar(this);
    SpinningIndicator->setObjectName(QStringLiteral("SpinningIndicator"));
    // A 0–0 range makes QProgressBar a busy bar with no value; showing and hiding it is the whole
    // spinner.
    SpinningIndicator->setRange(0, 0);
    SpinningIndicator->setTextVisible(false);
    SpinningIndicator->setMaximumHeight(6);
    SpinningIndicator->hide();
    layout->addWidget(TitleLabel);
    layout->addWidget(NoCameraLabel);
    layout->addWidget(SpinningIndicator);

    auto *grid = new QGridLayout;
    frontIDLabel = new QLabel(this);
    frontIDLabel->setObjectName(QStringLiteral("frontIDLabel"));
    backIDLabel = new QLabel(this);
    backIDLabel->setObjectName(QStringLiteral("backIDLabel"));
    preview1 = makePanel(this, "preview1");
    preview2 = makePanel(this, "preview2");
    Shutter1 = new QPushButton(this);
    Shutter1->setObjectName(QStringLiteral("Shutter1"));
    Shutter2 = new QPushButton(this);
    Shutter2->setObjectName(QStringLiteral("Shutter2"));
    grid->addWidget(frontIDLabel, 0, 0);
    grid->addWidget(backIDLabel, 0, 1);
    grid->addWidget(preview1, 1, 0);
    grid->addWidget(preview2, 1, 1);
    grid->addWidget(Shutter1, 2, 0);
    grid->addWidget(Shutter2, 2, 1);
    layout->addLayout(grid);

    TradeInLook::addPageButtons(this, layout, PreviousButton, NextButton, 5);
}

UploadIdPhotoViewController::~UploadIdPhotoViewController()
{
    // No frame handler may run once the page is going.
    stopPreview();
}

void UploadIdPhotoViewController::viewDidLoad()
{
    // Both shutters call takePicture, which tells the sides apart only by comparing the button
    // pointer.
    connect(Shutter1, &QPushButton::clicked, this, [this] { takePicture(Shutter1); });
    connect(Shutter2, &QPushButton::clicked, this, [this] { takePicture(Shutter2); });
    Shutter1->setText(text("IdFrontShutter"));
    Shutter2->setText(text("IdBackShutter"));
    frontIDLabel->setText(text("frontID"));
    backIDLabel->setText(text("backID"));
    TitleLabel->setText(text("takeIdPicture"));
    connect(NextButton, &QPushButton::clicked, this, &UploadIdPhotoViewController::NextButtonClicked);
    // Next starts off; refreshNext is the only place that turns it on, once both JPEGs exist and
    // no upload is running.
    TradeInLook::setPageButtonEnabled(NextButton, false);
}

void UploadIdPhotoViewController::viewWillAppear()
{
    // Each showing starts over: photo labels go, the live label is dropped, the stream stops and
    // both byte arrays are emptied.
    clearPanels();
    m_frontIdData.clear();
    m_backIdData.clear();
    TradeInLook::setPageButtonEnabled(NextButton, false);
    // A zero-delay timer defers the camera check and stream start until after viewWillAppear has
    // returned.
    QTimer::singleShot(0, this, &UploadIdPhotoViewController::initCapture);
}

void UploadIdPhotoViewController::viewWillDisappear()
{
    StopSpinning();
    // Clearing the flag first makes any shot still being captured get dropped in shotTaken; moving
    // the live picture to no panel stops the stream.
    if (m_captureRunning) {
        m_captureRunning = false;
        moveLivePicture(nullptr);
    }
}

void UploadIdPhotoViewController::initCapture()
{
    const bool camera = platform::stillCamera().hasVideoInput();
    // Without a camera the page says so, rather than offering shutters that take nothing: this
    // computer's own camera when it stands in for the Mac's, else the Mac's.
    NoCameraLabel->setText(platform::cameras().isComputerDevice()
                               ? ComputerDeviceNotice::idPhotoCamera(QString())
                               : CustomUtil::langStr(QStringLiteral("LOCALIZE_TRADEIN_NO_CAMERA")));
    // Shutters follow camera presence, so without video input nothing can reach takePicture's
    // capture call.
    NoCameraLabel->setVisible(!camera);
    Shutter1->setEnabled(camera);
    Shutter2->setEnabled(camera);
    if (!camera) {
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("UploadIdPhoto: no video input"), 3u);
        return;
    }
    // m_captureRunning gates both takePicture and shotTaken; the front panel gets the live picture
    // first.
    m_captureRunning = true;
    moveLivePicture(preview1);
}

QWidget *UploadIdPhotoViewController::livePanel() const
{
    // The live label's parent tells which side is next: preview1 for the front, preview2 for the
    // back, null after both or once capture stopped.
    return m_live ? m_live->parentWidget() : nullptr;
}

void UploadIdPhotoViewController::moveLivePicture(QWidget *panel)
{
    // The last frame shown is carried over, so the new panel shows it at once instead of staying
    // blank until the next frame arrives.
    const QPixmap last = m_live ? m_live->pixmap() : QPixmap();
    delete m_live;
    m_live = nullptr;
    // A null panel means no live picture at all: the stream stops and any waiting frame is
    // dropped.
    if (!panel) {
        stopPreview();
        return;
    }
    m_live = pictureLabel(panel, last, "livePreview");
    // The live label shares grid cell (0,0) with a possible "photo" label; raise puts the live
    // picture on top.
    static_cast<QGridLayout *>(panel->layout())->addWidget(m_live, 0, 0);
    m_live->raise();
    m_live->show();
    // startPreview returns early when a stream already runs, so moving from front to back keeps
    // the same stream.
    startPreview();
}

void UploadIdPhotoViewController::startPreview()
{
    if (m_preview)
        return;
    m_preview = platform::stillCamera().openPreview();
    // When no stream opens, no handlers are set and the live label keeps its last pixmap.
    if (!m_preview)
        return;
    // Frames come on the stream's queue; only the newest waits for the main thread, and one
    // hand-over at a time is queued, so a slow main thread skips frames instead of piling them up.
    std::shared_ptr<FrameHandOver> handOver = m_handOver;
    m_preview->setFrameHandler([this, handOver](const QImage &frame) {
        {
            std::lock_guard lock(handOver->mutex);
            handOver->frame = frame;
            // With a call already queued only the frame is replaced, and that call shows the newer
            // one: three frames arriving before the main thread runs give one showLiveFrame
            // showing the third.
            if (handOver->pending)
                return;
            handOver->pending = true;
        }
        QMetaObject::invokeMethod(this, &UploadIdPhotoViewController::showLiveFrame, Qt::QueuedConnection);
    });
    m_preview->setFaultHandler([this](const QString &) {
        // The fault text is ignored; computerCameraFailed builds its own message from the default
        // device.
        QMetaObject::invokeMethod(this, &UploadIdPhotoViewController::computerCameraFailed, Qt::QueuedConnection);
    });
    m_preview->start();
}

void UploadIdPhotoViewController::stopPreview()
{
    if (m_preview) {
        // Stopping before reset ends the stream before it is destroyed; clearing the hand-over
        // afterwards drops a frame that arrived in between.
        m_preview->stop();
        m_preview.reset();
    }
    // This runs even with no stream, as from the destructor, so pending never stays set across a
    // restart.
    std::lock_guard lock(m_handOver->mutex);
    m_handOver->frame = QImage();
    m_handOver->pending = false;
}

void UploadIdPhotoViewController::showLiveFrame()
{
    QImage frame;
    {
        std::lock_guard lock(m_handOver->mutex);
        // Taking the frame and clearing pending under the lock lets the next frame queue a fresh
        // call.
        frame = std::move(m_handOver->frame);
        m_handOver->frame = QImage();
        m_handOver->pending = false;
    }
    // A call queued before stopPreview finds no stream and leaves the label untouched.
    if (m_live && m_preview && !frame.isNull())
        m_live->setPixmap(panelPixmap(frame));
}

void UploadIdPhotoViewController::clearPanels()
{
    // Only direct children named "photo" are deleted here; the live label is handled by
    // moveLivePicture.
    for (QWidget *panel : {preview1, preview2})
        for (QLabel *photo : panel->findChildren<QLabel *>(QStringLiteral("photo"), Qt::FindDirectChildrenOnly))
            delete photo;
    moveLivePicture(nullptr);
}

void UploadIdPhotoViewController::takePicture(QPushButton *sender)
{
    // Any button other than the two shutters is ignored.
    const bool front = sender == Shutter1;
    if (!front && sender != Shutter2)
        return;
    // Capture stays on after both sides are taken, so either side can be shot again until the page
    // leaves.
    if (!m_captureRunning)
        return;
    // The side is fixed at click time and travels with the callback into shotTaken.
    platform::stillCamera().captureStill(this, [this, front](const QImage &picture) { shotTaken(front, picture); });
}

void UploadIdPhotoViewController::computerCameraFailed()
{
    // This computer's camera, standing in for the Mac's, cannot be opened: the page says so and
    // takes no pictures.
    const auto device = platform::cameras().defaultVideoDevice();
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("UploadIdPhoto: this computer's camera cannot be opened"), 3u);
    // The notice names the default video device when one exists, else gets empty text.
    NoCameraLabel->setText(ComputerDeviceNotice::idPhotoCamera(device ? device->localizedName : QString()));
    NoCameraLabel->show();
    Shutter1->setEnabled(false);
    Shutter2->setEnabled(false);
}

void UploadIdPhotoViewController::shotTaken(bool front, const QImage &picture)
{
    // A null picture counts as a failure only for this computer's camera; from the Mac's own
    // camera it just leaves things as they were.
    if (picture.isNull() && platform::cameras().isComputerDevice())
        computerCameraFailed();
    const QByteArray jpeg = picture.isNull() ? QByteArray() : jpegOf(picture);
    // m_captureRunning is checked again because the page may have left or been cleared between the
    // click and the result; such a late shot is dropped.
    if (!jpeg.isEmpty() && m_captureRunning) {
        (front ? m_frontIdData : m_backIdData) = jpeg;
        showPhoto(front ? preview1 : preview2, picture);
        // After the front the live picture moves to the back panel; after the back none remains.
        moveLivePicture(front ? preview2 : nullptr);
    }
    // Runs on every outcome, so Next always matches the stored photos.
    refreshNext();
}

void UploadIdPhotoViewController::showPhoto(QWidget *panel, const QImage &picture)
{
    QLabel *photo = pictureLabel(panel, panelPixmap(picture), "photo");
    static_cast<QGridLayout *>(panel->layout())->addWidget(photo, 0, 0);
    photo->raise();
    photo->show();
}

void UploadIdPhotoViewController::refreshNext()
{
    // While m_uploading is set Next stays off, so one click cannot be followed by a second upload.
    TradeInLook::setPageButtonEnabled(NextButton, !m_frontIdData.isEmpty() && !m_backIdData.isEmpty() && !m_uploading);
}

void UploadIdPhotoViewController::NextButtonClicked()
{
    // The spinner shows before the order check, which hides it again when there is no order.
    StartSpinning();
    uploadIdfrontPictureData(m_frontIdData, m_backIdData);
}

void UploadIdPhotoViewController::uploadIdfrontPictureData(const QByteArray &front, const QByteArray &back)
{
    // shared() can be null when no delegate was recorded; either missing ID stops the upload with
    // a local message and no request.
    const AppDelegate *app = AppDelegate::shared();
    const std::optional<qint64> order = app ? app->orderID() : std::nullopt;
    const std::optional<qint64> user = app ? app->userID() : std::nullopt;
    if (!order || !user) {
        StopSpinning();
        TradeInLook::reportLocalFailure(QStringLiteral("ID photo upload"), QStringLiteral("no trade-in order yet"),
                                        QStringLiteral("LOCALIZE_TRADEIN_NO_ORDER"),
                                        CustomUtil::langStr(QStringLiteral("LOCALIZE_TRADEIN_NO_ORDER_INFO")));
        return;
    }
    // Set before posting so refreshNext turns Next off for the whole request.
    m_uploading = true;
    refreshNext();
    PartnerRequest::postJson(PartnerRequest::apiUrl(QLatin1String(TradeInRules::kIdCardPath)),
                             TradeInRules::idCardBody(*order, *user, front, back), pageContext(),
                             [this](const PartnerReply &reply) { uploadReplied(reply); });
}

void UploadIdPhotoViewController::uploadReplied(const PartnerReply &reply)
{
    // Cleared first so that on failure refreshNext turns Next back on with the photos still held.
    m_uploading = false;
    // Only the reply's status is logged, never its body or the photos.
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("post post_idcard_picture_halvex.watermark response is: status %1").arg(reply.status), 0u);
    // Success needs both a delivered reply and a result of 0 in its object; a delivered but
    // refused reply is reported as not accepted with its own reason.
    if (!reply.ok || !RecycleData::resultIs(reply.object, 0)) {
        StopSpinning();
        refreshNext();
        TradeInLook::reportFailedRequest(QStringLiteral("ID photo upload"),
                                         reply.ok ? PartnerReply::notAccepted(reply, QStringLiteral("the partner did not take the photos"))
                                                  : reply);
        return;
    }
    // The photos are wiped before the page switches to tab 7.
    wipePhotos();
    TradeInLook::postTab(7, this);
}

void UploadIdPhotoViewController::wipePhotos()
{
    // The customer's identity card stays on this Mac no longer than needed.
    m_frontIdData.fill('\0');
    m_backIdData.fill('\0');
    m_frontIdData.clear();
    m_backIdData.clear();
    // clearPanels also stops the stream through moveLivePicture(nullptr).
    clearPanels();
    refreshNext();
}

void UploadIdPhotoViewController::pageLeft(Leaving)
{
    // The photos stay for the upload to be made again.
    StopSpinning();
    // Clearing m_uploading lets Next work again when the page is shown anew, even if the left
    // request never answered.
    m_uploading = false;
    refreshNext();
}

void UploadIdPhotoViewController::clearTradeIn()
{
    StopSpinning();
    // Capture stops before the wipe, so a shot still in flight is dropped in shotTaken instead of
    // refilling a side.
    m_captureRunning = false;
    m_uploading = false;
    wipePhotos();
}

void UploadIdPhotoViewController::StartSpinning()
{
    SpinningIndicator->show();
}

void UploadIdPhotoViewController::StopSpinning()
{
    SpinningIndicator->hide();
}

bool UploadIdPhotoViewController::isSpinning() const
{
    // isHidden reads the indicator's own flag, so this reports spinning even while the page itself
    // is not shown.
    return !SpinningIndicator->isHidden();
}
