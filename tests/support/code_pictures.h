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
    bool darkGlasses = false; // dark glasses drawn over the eyes
};
// The photograph as it is drawn into a frame (its dark glasses drawn on); null when it is missing.
QImage pictureOf(const FacePhoto &photo);
// The portrait above (a large, sharp, frontal face), a second portrait, a footballer in a stadium
// whose face is 39 pixels wide in its picture (enlarged, it is soft and gives the cascade fewer
// hits), then more people of the package's pages: a woman in a hat turned a little aside, a
// bearded man, the first of three pictures of a man in glasses (the picture's left third), a woman
// with a hand raised to her chin and a fair-haired woman looking down (each the first of three
// pictures side by side, a face filling its picture), and last the woman with a raised hand again
// in dark glasses: the near search of the face detector passes over her face at a sixth of the
// frame's width and more, where the plain search and the second cascade still find it.
const QList<FacePhoto> &facePhotos();

// How the photograph is brought to its size in the frame: Qt's smooth scaling, or an area resize
// (each pixel the mean of the photograph's pixels it covers, as a camera's sensor averages light).
enum class Scaling { Smooth, Area };

// A person further from the camera: the photograph scaled so that its face (as the face cascade
// finds it) is `share` of the frame's width, the face's centre at `faceCentre` (shares of the
// frame's width and height), before a building of the same package that fills the frame. A null
// picture when either photograph is missing.
QImage farFace(QSize frameSize, double share, QPointF faceCentre = QPointF(0.5, 0.45),
               const FacePhoto &photo = facePhotos().front(), Scaling scaling = Scaling::Smooth);
// The same with the face's box (the scaled box where the cascade finds the face in the
// photograph) at `faceTopLeft`, in whole pixels of the frame; `faceWidth` is that box's width in
// the frame.
QImage farFaceAt(QSize frameSize, double share, QPoint faceTopLeft, const FacePhoto &photo, Scaling scaling);
int faceWidth(QSize frameSize, double share);

// `picture` scaled to `size` by an area resize (see Scaling::Area), in ARGB32.
QImage areaScaled(const QImage &picture, QSize size);

} // namespace CodePictures
