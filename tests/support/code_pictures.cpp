#include "support/code_pictures.h"

#include <QFileInfo>
#include <QPainter>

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

QString facePhotoPath()
{
    // The machine profiles film the same picture.
    const QString path = QStringLiteral("/usr/share/doc/opencv-doc/opencv4/html/230501201_1.jpg");
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace CodePictures
