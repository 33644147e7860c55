#include "support/code_pictures.h"

#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace CodePictures {

QImage code(const QString &text, ZXing::BarcodeFormat format, int size, int margin)
{
    const bool linear = ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes).testFlag(format);
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(margin);
    const ZXing::BitMatrix bits = writer.encode(text.toStdString(), size, linear ? size / 3 : size);
    QImage image(bits.width(), bits.height(), QImage::Format_ARGB32);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            image.setPixel(x, y, bits.get(x, y) ? 0xff000000 : 0xffffffff);
    return image;
}

QImage onFrame(const QImage &picture, QSize frameSize, QColor background)
{
    QImage frame(frameSize, QImage::Format_ARGB32);
    frame.fill(background);
    QPainter painter(&frame);
    painter.drawImage((frameSize.width() - picture.width()) / 2, (frameSize.height() - picture.height()) / 2,
                      picture);
    return frame;
}

QImage inPhoto(const QImage &picture, QSize frameSize, QPoint centre, double degrees, int noise, quint32 seed,
               QColor background)
{
    QImage frame(frameSize, QImage::Format_ARGB32);
    frame.fill(background);
    {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(centre);
        painter.rotate(degrees);
        painter.drawImage(-picture.width() / 2, -picture.height() / 2, picture);
    }
    QRandomGenerator random(seed);
    const auto shifted = [](int level, int by) { return std::clamp(level + by, 0, 255); };
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const int by = int(random.bounded(2 * noise + 1)) - noise;
            line[x] = qRgb(shifted(qRed(line[x]), by), shifted(qGreen(line[x]), by), shifted(qBlue(line[x]), by));
        }
    }
    return frame;
}

QString facePhotoPath()
{
    // The machine profiles film the same picture.
    const QString path = facePhotos().front().path;
    return QFileInfo::exists(path) ? path : QString();
}

const QList<FacePhoto> &facePhotos()
{
    static const QString folder = QStringLiteral("/usr/share/doc/opencv-doc/");
    static const QList<FacePhoto> photos{
        {"portrait", folder + QStringLiteral("opencv4/html/230501201_1.jpg"), QRectF(111, 210, 379, 379),
         QRectF(0, 0, 584, 824)},
        {"second portrait", folder + QStringLiteral("opencv4/html/227943776_1.jpg"), QRectF(113, 97, 182, 182),
         QRectF(0, 0, 434, 434)},
        {"footballer", folder + QStringLiteral("examples/data/messi5.jpg"), QRectF(226, 93, 39, 39),
         QRectF(187, 54, 117, 195)},
        {"woman in a hat", folder + QStringLiteral("opencv4/html/blurred.png"), QRectF(211, 204, 186, 186),
         QRectF(0, 0, 512, 512)},
        {"bearded man", folder + QStringLiteral("opencv4/html/face_swapped.jpg"), QRectF(82, 64, 147, 147),
         QRectF(0, 0, 320, 320)},
        {"man in glasses", folder + QStringLiteral("opencv4/html/example.jpg"), QRectF(22, 157, 354, 354),
         QRectF(0, 0, 386, 580)},
    };
    return photos;
}

QImage farFace(QSize frameSize, double share, QPointF faceCentre, const FacePhoto &photo)
{
    const QImage picture(photo.path);
    const QImage building(QStringLiteral("/usr/share/doc/opencv-doc/examples/data/building.jpg"));
    if (picture.isNull() || building.isNull())
        return {};
    const double scale = share * frameSize.width() / photo.face.width();
    const QImage person = picture.copy(photo.person.toRect())
                              .scaled((photo.person.size() * scale).toSize(), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    QImage frame = building.scaled(frameSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                       .copy(QRect(QPoint(0, 0), frameSize))
                       .convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&frame);
    const QPointF at(faceCentre.x() * frameSize.width(), faceCentre.y() * frameSize.height());
    painter.drawImage(at - (photo.face.center() - photo.person.topLeft()) * scale, person);
    return frame;
}

} // namespace CodePictures
