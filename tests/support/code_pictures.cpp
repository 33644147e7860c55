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
    const QString path = QStringLiteral("/usr/share/doc/opencv-doc/opencv4/html/230501201_1.jpg");
    return QFileInfo::exists(path) ? path : QString();
}

QImage farFace(QSize frameSize, double share, QPointF faceCentre)
{
    const QString portraitPath = facePhotoPath();
    const QImage portrait(portraitPath);
    const QImage building(QStringLiteral("/usr/share/doc/opencv-doc/examples/data/building.jpg"));
    if (portraitPath.isEmpty() || portrait.isNull() || building.isNull())
        return {};
    // Where the face cascade finds the face in the 584 x 824 portrait.
    const QRectF face(111, 210, 379, 379);
    const double scale = share * frameSize.width() / face.width();
    const QImage person = portrait.scaled(portrait.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage frame = building.scaled(frameSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                       .copy(QRect(QPoint(0, 0), frameSize))
                       .convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&frame);
    const QPointF at(faceCentre.x() * frameSize.width(), faceCentre.y() * frameSize.height());
    painter.drawImage(at - face.center() * scale, person);
    return frame;
}

} // namespace CodePictures
