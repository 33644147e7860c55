#pragma once
// Finds faces and their eyes in camera frames with OpenCV's Haar cascades (two frontal face
// cascades and the eye cascade). Tuned for speed, as a live preview needs. Each frame is searched
// whole in a reduced copy for faces of an eighth of its width or more (a faint one searched again
// more closely where that search saw a trace of it): most such faces are found in the first frame,
// but one at the frame's edges or corners can be missed there, its windows cut by the edge, and so
// can one that shows too few of a face's features (dark glasses). Every face size is also
// searched as a plain search of the frame searches it (OpenCV's face cascade over the frame in
// grey, at most 640 pixels wide, its histogram equalised, with its usual settings and every window
// size), that search split across the kFramesPerSweep frames of a sweep: every face that search
// finds and a second face cascade finds too, whatever its size and wherever it is, is found within
// one sweep of a still stream, and then followed from frame to frame. What a camera that does not
// work gives (black, a stuck colour, noise, stripes, a torn frame) shows no face.
// One detector per stream and thread: detect() is not reentrant.
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

struct FaceFeature
{
    QRectF bounds;                    // in frame pixels, origin at the top left
    std::optional<QPointF> leftEye;   // centre of the eye on the frame's left
    std::optional<QPointF> rightEye;
};
Q_DECLARE_METATYPE(FaceFeature)

class FaceDetector
{
public:
    // Loads the cascades from `cascadeFolder` (default: the system's OpenCV data folder).
    explicit FaceDetector(const QString &cascadeFolder = QString());
    ~FaceDetector();
    FaceDetector(const FaceDetector &) = delete;
    FaceDetector &operator=(const FaceDetector &) = delete;

    // False (with a message) when a cascade could not be loaded; detect() then finds nothing.
    bool isReady() const;
    QString loadError() const;

    // Frames of one stream in turn; a frame of another size starts the far search afresh.
    QList<FaceFeature> detect(const QImage &frame);
    // Whether the second face cascade finds a face at about `face` (frame pixels) in `frame`: the
    // check a face of the faint and far searches passes before it is taken. Public for the tests,
    // which build their reference (the plain search's faces that this check takes) with it; the
    // program itself calls it only through detect().
    bool secondCascadeFinds(const QImage &frame, const QRectF &face);

    // The frames the far search takes to go over the whole frame once.
    static constexpr int kFramesPerSweep = 48;

    static QString defaultCascadeFolder();

private:
    struct Cascades;
    std::unique_ptr<Cascades> m;
};
