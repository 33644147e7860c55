#pragma once
// Page 6 of the trade-in: the front and the back of the customer's identity card, photographed with
// the Mac's camera (the live picture shows in the panel of the side to take next) and uploaded as
// JPEG data URLs to the trade-in partner. Next, enabled once both sides are taken, uploads them;
// an accepted upload wipes the photos and shows the receipt page, a failed one stops the spinner
// with a message. The photos are never logged.
#include "tradein/tradein_page.h"

#include <QByteArray>
#include <QImage>

class QProgressBar;
struct PartnerReply;

class UploadIdPhotoViewController : public TradeInPage
{
    Q_OBJECT
public:
    explicit UploadIdPhotoViewController(QWidget *parent = nullptr);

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
    QPushButton *NextButton = nullptr;
    QPushButton *PreviousButton = nullptr;
    QProgressBar *SpinningIndicator = nullptr;

protected:
    void viewDidLoad() override;

private:
    void shotTaken(bool front, const QImage &picture);
    void showPhoto(QWidget *panel, const QImage &picture);
    void moveLivePicture(QWidget *panel);
    void clearPanels();
    void refreshNext();
    void uploadReplied(const PartnerReply &reply);

    QByteArray m_frontIdData;
    QByteArray m_backIdData;
    QLabel *m_live = nullptr;
    bool m_captureRunning = false;
    bool m_uploading = false;
};
