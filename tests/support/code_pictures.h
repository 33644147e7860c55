#pragma once
// Pictures for camera tests: codes written by ZXing-cpp's writer, and the face photograph of the
// OpenCV documentation package.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <ZXing/BarcodeFormat.h>

namespace CodePictures {

// The code as black modules on white, `size` pixels wide (linear codes: `size` x size/3).
QImage code(const QString &text, ZXing::BarcodeFormat format, int size, int margin = 10);
// `picture` centred on a plain frame of `frameSize` (a code held up before the camera).
QImage onFrame(const QImage &picture, QSize frameSize, QColor background = QColor(120, 120, 120));

// `picture` as a photo catches it: turned by `degrees` about `centre` on a plain frame, with
// seeded white noise of +-`noise` levels over the whole frame.
QImage inPhoto(const QImage &picture, QSize frameSize, QPoint centre, double degrees, int noise, quint32 seed = 1,
               QColor background = QColor(150, 140, 120));

// The portrait shipped by opencv-doc; empty when the package is not installed.
QString facePhotoPath();

// A photograph of a person from opencv-doc: where the face cascade finds the face in it, and the
// part of it drawn into a frame (the person, without the photograph's own background where it has
// a busy one).
struct FacePhoto
{
    const char *name;
    QString path;
    QRectF face;
    QRectF person;
};
// The portrait above (a large, sharp, frontal face), a second portrait, a footballer in a stadium
// whose face is 39 pixels wide in its picture (enlarged, it is soft and gives the cascade fewer
// hits), then three more people of the package's pages: a woman in a hat turned a little aside, a
// bearded man, and the first of three pictures of a man in glasses (the picture's left third).
const QList<FacePhoto> &facePhotos();

// A person further from the camera: the photograph scaled so that its face (as the face cascade
// finds it) is `share` of the frame's width, the face's centre at `faceCentre` (shares of the
// frame's width and height), before a building of the same package that fills the frame. A null
// picture when either photograph is missing.
QImage farFace(QSize frameSize, double share, QPointF faceCentre = QPointF(0.5, 0.45),
               const FacePhoto &photo = facePhotos().front());

} // namespace CodePictures
