#pragma once
// Page 6 of the trade-in: the front and the back of the customer's identity card, photographed with
// the Mac's camera (the live picture, running while the page is shown, is in the panel of the side
// to take next; a Mac without a camera says so and its shutters stay off) and uploaded as
// JPEG data URLs to the trade-in partner. Next, enabled once both sides are taken, uploads them;
// an accepted upload wipes the photos and shows the receipt page, a failed one stops the spinner
// with a message. The photos are never logged.
#include "tradein/tradein_page.h"

#include <QByteArray>
#include <QImage>

#include <memory>

namespace platform {
class CaptureStream;
}

class QProgressBar;
struct PartnerReply;

class UploadIdPhotoViewController : public TradeInPage
{
    Q_OBJECT
public:
    explicit UploadIdPhotoViewController(QWidget *parent = nullptr);
    ~UploadIdPhotoViewController() override;

    void viewWillAppear() override;
    void viewWillDisappear() override;
    void initCapture();
    void takePicture(QPushButton *sender);
    void NextButtonClicked();
    void uploadIdfrontPictureData(const QByteArray &front, const QByteArray &back);
    void StartSpinning();
    void StopSpinning();

    const QByteArray &frontIdData() const { return m_frontIdData; }
    const QByteArray &backIdData() const { return m_backIdData; }
    // The panel that shows the live picture (null when none does).
    QWidget *livePanel() const;
    bool isCaptureRunning() const { return m_captureRunning; }
    bool isSpinning() const;

    QPushButton *Shutter1 = nullptr;
    QPushButton *Shutter2 = nullptr;
    QWidget *preview1 = nullptr;
    QWidget *preview2 = nullptr;
    QLabel *frontIDLabel = nullptr;
    QLabel *backIDLabel = nullptr;
    QLabel *TitleLabel = nullptr;
    QLabel *NoCameraLabel = nullptr;
    QPushButton *NextButton = nullptr;
    QPushButton *PreviousButton = nullptr;
    QProgressBar *SpinningIndicator = nullptr;

protected:
    void viewDidLoad() override;
    void clearTradeIn() override;
    void pageLeft(Leaving how) override;

private:
    void shotTaken(bool front, const QImage &picture);
    void computerCameraFailed();
    void showPhoto(QWidget *panel, const QImage &picture);
    void moveLivePicture(QWidget *panel);
    void startPreview();
    void stopPreview();
    void showLiveFrame();
    void clearPanels();
    void refreshNext();
    void uploadReplied(const PartnerReply &reply);
    // Overwrites and drops both photos and takes them off the panels.
    void wipePhotos();

    QByteArray m_frontIdData;
    QByteArray m_backIdData;
    QLabel *m_live = nullptr;
    // The live preview's stream, and the newest of its frames waiting for the main thread.
    struct FrameHandOver;
    std::unique_ptr<platform::CaptureStream> m_preview;
    std::shared_ptr<FrameHandOver> m_handOver;
    bool m_captureRunning = false;
    bool m_uploading = false;
};
