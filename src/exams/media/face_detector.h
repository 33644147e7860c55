#pragma once
// Finds faces and their eyes in camera frames with OpenCV's Haar cascades (two frontal face
// cascades and the eye cascade). Tuned for speed, as a live preview needs: each frame is searched whole in a
// reduced copy for faces of a tenth of its width or more (a faint one searched again more closely
// where the first search saw a trace of it), and faces further away (down to about a twenty-fourth
// of the width) are searched a part of the frame at a time, so that a still face is found within
// kFramesPerSweep frames of a stream wherever it sits and then followed from frame to frame. One
// detector per stream and thread: detect() is not reentrant.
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
