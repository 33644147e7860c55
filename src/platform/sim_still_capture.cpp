// The simulated Mac's still pictures: a card-like picture drawn for each shot, numbered, from the
// default video device of the machine profile; and the real camera through Qt Multimedia when the
// setting asks for it.
#include "platform/camera.h"
#include "platform/sim_still_capture.h"
#include "platform/still_capture.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

namespace platform {
namespace {

std::atomic<bool> g_shotsFail{false};
std::atomic<int> g_shotsTaken{0};

QImage drawnFrame(const QString &deviceName, int number)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(58, 63, 70));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(90, 110, 460, 280);
    p.setBrush(QColor(236, 240, 244));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(card, 18, 18);
    p.setBrush(QColor(160, 170, 185));
    p.drawRoundedRect(QRectF(120, 150, 120, 150), 8, 8);
    p.setPen(QColor(40, 40, 40));
    QFont font = p.font();
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(260, 150, 280, 40), QStringLiteral("IDENTITY CARD"));
    font.setPixelSize(18);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRectF(260, 200, 280, 30), QStringLiteral("Simulated picture %1").arg(number));
    p.drawText(QRectF(260, 240, 280, 30), deviceName);
    return image;
}

class SimStillCamera final : public StillCamera
{
public:
    bool hasVideoInput() const override { return cameras().defaultVideoDevice().has_value(); }

    QImage previewFrame() override
    {
        const auto device = cameras().defaultVideoDevice();
        return device ? drawnFrame(device->localizedName, g_shotsTaken.load() + 1) : QImage();
    }

    void captureStill(QObject *context, std::function<void(const QImage &)> done) override
    {
        const int number = ++g_shotsTaken;
        const auto device = cameras().defaultVideoDevice();
        const QImage picture = (device && !g_shotsFail) ? drawnFrame(device->localizedName, number) : QImage();
        QTimer::singleShot(0, context, [picture, done = std::move(done)] { done(picture); });
    }
};

// The real default camera: a session started on first use, one still per request.
class RealStillCamera final : public StillCamera
{
public:
    bool hasVideoInput() const override { return !QMediaDevices::defaultVideoInput().isNull(); }

    QImage previewFrame() override { return m_last; }

    void captureStill(QObject *context, std::function<void(const QImage &)> done) override
    {
        ++g_shotsTaken;
        if (!ensureSession() || !m_capture->isReadyForCapture()) {
            QTimer::singleShot(0, context, [done = std::move(done)] { done(QImage()); });
            return;
        }
        const int id = m_capture->capture();
        auto connection = std::make_shared<QMetaObject::Connection>();
        auto failure = std::make_shared<QMetaObject::Connection>();
        QPointer<QObject> guard(context);
        const auto finish = [this, connection, failure, guard, done](const QImage &image) {
            QObject::disconnect(*connection);
            QObject::disconnect(*failure);
            if (!image.isNull())
                m_last = image;
            if (guard)
                done(image);
        };
        *connection = QObject::connect(m_capture.get(), &QImageCapture::imageCaptured, context,
                                       [id, finish](int captured, const QImage &image) {
                                           if (captured == id)
                                               finish(image);
                                       });
        *failure = QObject::connect(m_capture.get(), &QImageCapture::errorOccurred, context,
                                    [id, finish](int failed, QImageCapture::Error, const QString &) {
                                        if (failed == id || failed == -1)
                                            finish(QImage());
                                    });
    }

private:
    bool ensureSession()
    {
        if (m_camera)
            return true;
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull())
            return false;
        m_camera = std::make_unique<QCamera>(device);
        m_capture = std::make_unique<QImageCapture>();
        m_session.setCamera(m_camera.get());
        m_session.setImageCapture(m_capture.get());
        m_camera->start();
        return true;
    }

    QMediaCaptureSession m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_capture;
    QImage m_last;
};

} // namespace

StillCamera &stillCamera()
{
    if (qEnvironmentVariable("TESSIV_CAMERA") == QLatin1String("real")) {
        static RealStillCamera real;
        return real;
    }
    static SimStillCamera simulated;
    return simulated;
}

namespace sim {
void setStillShotsFail(bool fail) { g_shotsFail = fail; }
int stillShotsTaken() { return g_shotsTaken; }
void resetStillCapture()
{
    g_shotsFail = false;
    g_shotsTaken = 0;
}
} // namespace sim

} // namespace platform
