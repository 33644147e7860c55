#pragma once
// Finds faces and their eyes in camera frames with OpenCV's Haar cascades (two frontal face
// cascades and the eye cascade). Tuned for speed, as a live preview needs. Each frame is searched
// whole in a reduced copy for faces of an eighth of its width or more (a faint one searched again
// more closely where that search saw a trace of it): a face of a fifth of the width or more is
// found in the first frame wherever it sits, and most faces of a seventh or more are too. Faces from
// about a twenty-fourth of the width up to a seventh are also searched as a plain search of the frame
// searches them (OpenCV's face cascade over the frame in grey, at most 640 pixels wide, its
// histogram equalised, with its usual settings), that search split across the kFramesPerSweep
// frames of a sweep: a still face that search finds is found within one sweep of a stream wherever
// it sits (when a second face cascade finds it there too), and then followed from frame to frame.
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
    // The frames the far search takes to go over the whole frame once.
    static constexpr int kFramesPerSweep = 48;

    static QString defaultCascadeFolder();

private:
    struct Cascades;
    std::unique_ptr<Cascades> m;
};
