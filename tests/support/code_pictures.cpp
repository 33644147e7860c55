/*
 * Builds test images: barcodes drawn with ZXing, pictures centred on plain frames, rotated and
 * noise-dithered "photos", and people from the OpenCV sample photos pasted onto a building
 * background at a chosen face size. facePhotos supplies each sample's face and person rectangles
 * in source pixels. pictureOf loads a sample and can paint dark glasses on it. farFace and
 * farFaceAt turn a wanted face size and place into a scale and offset, then hand them to composed.
 * With Scaling::Area, composed uses areaScaled's box-filter resampling; otherwise it uses Qt's
 * smooth scaling.
 */
#include "support/code_pictures.h"

#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace CodePictures {

QImage code(const QString &text, ZXing::BarcodeFormat format, int size, int margin)
{
    // Linear (one-dimensional) formats are asked for a strip a third as high as it is wide; for
    // example, size 300 gives 300 by 100. Matrix codes are asked for a square.
    const bool linear = ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes).testFlag(format);
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(margin);
    // The image takes the size of the returned matrix, which may differ from the size asked for.
    // Each set module becomes an opaque black pixel and every other one an opaque white pixel.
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
    // The offsets use integer halves, so an odd difference leaves the extra pixel at the right or
    // bottom. A picture larger than the frame gets negative offsets and is cropped on all sides.
    painter.drawImage((frameSize.width() - picture.width()) / 2, (frameSize.height() - picture.height()) / 2,
                      picture);
    return frame;
}

// Centres the picture at `centre`, rotates it by `degrees` about that point, then shifts the red,
// green and blue of each pixel by one random amount. The result is fully determined by `seed`.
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
            // bounded(2 * noise + 1) gives 0 to 2 * noise; subtracting noise centres it. For
            // example, noise 10 gives a shift of -10 to 10, and noise 0 gives 0. qRgb writes alpha
            // as 255.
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
    // Returns an empty string when the first sample photo is not installed, so callers can skip
    // instead of loading a missing file.
    return QFileInfo::exists(path) ? path : QString();
}

const QList<FacePhoto> &facePhotos()
{
    static const QString folder = QStringLiteral("/usr/share/doc/opencv-doc/");
    // Each entry holds a name, a path, the face rectangle and the person rectangle, both in source
    // pixels. The last entry reuses the 05.jpg rectangles with darkGlasses set. The static list is
    // built once, on first use.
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
        {"woman with a raised hand", folder + QStringLiteral("opencv4/html/05.jpg"), QRectF(125, 113, 299, 299),
         QRectF(0, 0, 512, 470)},
        {"fair-haired woman", folder + QStringLiteral("opencv4/html/12.jpg"), QRectF(118, 25, 325, 325),
         QRectF(0, 0, 512, 470)},
        {"woman with a raised hand in dark glasses", folder + QStringLiteral("opencv4/html/05.jpg"),
         QRectF(125, 113, 299, 299), QRectF(0, 0, 512, 470), true},
    };
    return photos;
}

QImage pictureOf(const FacePhoto &photo)
{
    QImage picture(photo.path);
    // A photo that fails to load, or has no dark glasses, is returned exactly as loaded.
    if (picture.isNull() || !photo.darkGlasses)
        return picture;
    // Converted to ARGB32 so the painter can draw on it.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    // Two dark lenses over the eyes, a third of the face wide each, and the bridge between them.
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF &f = photo.face;
    const QColor dark(80, 80, 80);
    // Both lenses sit at 45% of the face's height, centred at 0.32 and 0.68 of its width, with
    // radii of 0.18 and 0.135 of the face width. For the 299-pixel face this gives lenses about 54
    // by 40 pixels across their radii; the bridge spans 0.43 to 0.57 of the width.
    const double y = f.y() + 0.45 * f.height();
    painter.setPen(QPen(dark, f.width() * 0.02));
    painter.setBrush(dark);
    for (const double x : {0.32, 0.68})
        painter.drawEllipse(QPointF(f.x() + x * f.width(), y), 0.18 * f.width(), 0.135 * f.width());
    painter.drawLine(QPointF(f.x() + 0.43 * f.width(), y), QPointF(f.x() + 0.57 * f.width(), y));
    return picture;
}

// Rounds the face's share of the frame width to whole pixels; for example, 0.25 of a 640-wide
// frame gives 160.
int faceWidth(QSize frameSize, double share) { return qRound(share * frameSize.width()); }

// Resamples by area. Each output pixel is the weighted mean of the source pixels it covers, done
// as two one-dimensional passes, first across and then down, and alpha is averaged like the
// colours.
QImage areaScaled(const QImage &picture, QSize size)
{
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    // For each pixel of the result along one axis, the source pixels it covers and the share of
    // each in it.
    struct Cover
    {
        int from;
        std::vector<double> weights;
    };
    // step is the source length per output pixel. Output pixel i covers [i*step, (i+1)*step), and
    // each weight is that pixel's overlap with a source pixel divided by step, so the weights sum
    // to 1. For example, going from 4 to 3 gives step 1.333. Pixel 0 takes 0.75 of source 0 and
    // 0.25 of source 1; pixel 1 takes 0.5 of source 1 and 0.5 of source 2. A length of 0 or below
    // yields no covers.
    const auto covers = [](int sourceLength, int length) {
        std::vector<Cover> result(size_t(std::max(length, 0)));
        const double step = double(sourceLength) / length;
        for (int i = 0; i < length; ++i) {
            const double begin = i * step, end = (i + 1) * step;
            Cover &c = result[size_t(i)];
            c.from = int(begin);
            // The bound on sourceLength stops round-off in `end` from reaching past the last
            // source pixel.
            for (int s = c.from; s < sourceLength && s < end; ++s)
                c.weights.push_back((std::min(end, s + 1.0) - std::max(begin, double(s))) / step);
        }
        return result;
    };
    const std::vector<Cover> across = covers(source.width(), size.width());
    const std::vector<Cover> down = covers(source.height(), size.height());
    // Across each row of the source first, then down each column.
    std::vector<double> rows(size_t(source.height()) * size_t(size.width()) * 4);
    for (int y = 0; y < source.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            double *out = &rows[(size_t(y) * size_t(size.width()) + size_t(x)) * 4];
            const Cover &c = across[size_t(x)];
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const QRgb pixel = line[c.from + int(k)];
                out[0] += c.weights[k] * qRed(pixel);
                out[1] += c.weights[k] * qGreen(pixel);
                out[2] += c.weights[k] * qBlue(pixel);
                out[3] += c.weights[k] * qAlpha(pixel);
            }
        }
    }
    QImage result(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        const Cover &c = down[size_t(y)];
        for (int x = 0; x < size.width(); ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < c.weights.size(); ++k) {
                // Reads the intermediate rows that this output row covers, starting at c.from.
                const double *in = &rows[(size_t(c.from + int(k)) * size_t(size.width()) + size_t(x)) * 4];
                for (int channel = 0; channel < 4; ++channel)
                    sum[channel] += c.weights[k] * in[channel];
            }
            // Each channel is rounded to the nearest integer and clamped to 0–255.
            const auto level = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            line[x] = qRgba(level(sum[0]), level(sum[1]), level(sum[2]), level(sum[3]));
        }
    }
    return result;
}

namespace {

// The person of `photo` scaled by `scale` with its picture's top left at `at`, before the building.
QImage composed(QSize frameSize, double scale, QPointF at, const FacePhoto &photo, Scaling scaling)
{
    // If either the person photo or the building background is missing, an empty image is
    // returned.
    const QImage picture = pictureOf(photo);
    const QImage building(QStringLiteral("/usr/share/doc/opencv-doc/examples/data/building.jpg"));
    if (picture.isNull() || building.isNull())
        return {};
    // Only the person rectangle is cut out and scaled, so the rest of the sample photo never
    // reaches the frame.
    const QImage cut = picture.copy(photo.person.toRect());
    const QSize size = (photo.person.size() * scale).toSize();
    const QImage person = scaling == Scaling::Area ? areaScaled(cut, size)
                                                   : cut.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The background is scaled to cover the whole frame while keeping its aspect ratio, then
    // cropped from its top-left corner.
    QImage frame = building.scaled(frameSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                       .copy(QRect(QPoint(0, 0), frameSize))
                       .convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&frame);
    // The person is drawn with their top left at `at`. Any part that falls outside the frame is
    // clipped.
    painter.drawImage(at, person);
    return frame;
}

} // namespace

QImage farFace(QSize frameSize, double share, QPointF faceCentre, const FacePhoto &photo, Scaling scaling)
{
    // The scale makes the face `share` of the frame width. For example, a 640-wide frame with
    // share 0.1 and the 379-wide portrait face gives 64/379 ≈ 0.169.
    const double scale = share * frameSize.width() / photo.face.width();
    // faceCentre is given as fractions of the frame. The picture's top left is moved back from it
    // by the face centre's offset within the person rectangle, times the scale.
    const QPointF at(faceCentre.x() * frameSize.width(), faceCentre.y() * frameSize.height());
    return composed(frameSize, scale, at - (photo.face.center() - photo.person.topLeft()) * scale, photo, scaling);
}

QImage farFaceAt(QSize frameSize, double share, QPoint faceTopLeft, const FacePhoto &photo, Scaling scaling)
{
    // The scale comes from the rounded faceWidth, so the face's width is set in whole pixels,
    // while faceTopLeft is given in pixels.
    const double scale = double(faceWidth(frameSize, share)) / photo.face.width();
    // The face's offset inside the person rectangle, rounded to whole pixels, is subtracted so
    // that the face's top left lands on faceTopLeft.
    const QPoint offset = ((photo.face.topLeft() - photo.person.topLeft()) * scale).toPoint();
    return composed(frameSize, scale, faceTopLeft - offset, photo, scaling);
}

} // namespace CodePictures
