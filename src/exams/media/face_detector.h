#pragma once
// Finds faces and their eyes in camera frames with OpenCV's Haar cascades (the frontal face and
// the eye cascade). Tuned for speed over accuracy: it searches a reduced copy of the frame, as a
// live preview needs. One detector per thread: detect() is not reentrant.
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

    QList<FaceFeature> detect(const QImage &frame);

    static QString defaultCascadeFolder();

private:
    struct Cascades;
    std::unique_ptr<Cascades> m;
};
