#pragma once
// The marks drawn over the camera's live picture: a frame around each face and a small square on
// each eye. Marks are named layers that are reused from one frame to the next: a frame with faces
// moves the marks it needs and leaves the others where they were; a frame without any face hides
// them all.
#include "exams/media/face_detector.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

struct OverlayMark
{
    QString name; // "FaceLayer", "LeftEyeLayer", "RightEyeLayer"
    QRectF frame; // in preview coordinates
    bool hidden = false;
};

class FaceOverlay
{
public:
    // `videoBox`: the frame's own rectangle; `previewSize`: the size of the picture on screen.
    void drawFaces(const QList<FaceFeature> &features, const QRectF &videoBox, bool hasFace,
                   QSizeF previewSize);
    const QList<OverlayMark> &marks() const { return m_marks; }
    QList<OverlayMark> visibleMarks() const;
    void clear() { m_marks.clear(); }

private:
    QList<OverlayMark> m_marks;
};
