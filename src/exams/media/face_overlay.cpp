#include "exams/media/face_overlay.h"

namespace {

const QString kFace = QStringLiteral("FaceLayer");
const QString kLeftEye = QStringLiteral("LeftEyeLayer");
const QString kRightEye = QStringLiteral("RightEyeLayer");

// Eye marks are 30 x 30, placed 22.5 up and left of the eye.
QRectF eyeMark(QPointF eye) { return {eye.x() - 22.5, eye.y() - 22.5, 30.0, 30.0}; }

} // namespace

void FaceOverlay::drawFaces(const QList<FaceFeature> &features, const QRectF &videoBox, bool hasFace,
                            QSizeF previewSize)
{
    // A look-up walks on through the marks present at the start of this frame; the first mark of
    // the name is shown and used, and when none is left a new one is made.
    const qsizetype snapshot = m_marks.size();
    qsizetype position = 0;
    auto lookUp = [&](const QString &name) -> OverlayMark & {
        while (position < snapshot) {
            OverlayMark &mark = m_marks[position++];
            if (mark.name == name) {
                mark.hidden = false;
                return mark;
            }
        }
        m_marks.append(OverlayMark{name, {}, false});
        return m_marks.last();
    };

    if (!hasFace)
        for (OverlayMark &mark : m_marks)
            mark.hidden = true;
    if (videoBox.isEmpty())
        return;
    const QRectF previewBox(QPointF(0, 0), previewSize);
    const double sx = previewBox.width() / videoBox.width();
    const double sy = previewBox.height() / videoBox.height();
    auto toPreview = [&](QPointF p) {
        return QPointF((p.x() - videoBox.x()) * sx + previewBox.x(), (p.y() - videoBox.y()) * sy + previewBox.y());
    };
    for (const FaceFeature &f : features) {
        const QRectF bounds(toPreview(f.bounds.topLeft()), QSizeF(f.bounds.width() * sx, f.bounds.height() * sy));
        lookUp(kFace).frame = bounds;
        // The eyes are placed in the preview like the face, so their marks stay on the eyes at any
        // preview size.
        if (f.leftEye)
            lookUp(kLeftEye).frame = eyeMark(toPreview(*f.leftEye));
        if (f.rightEye)
            lookUp(kRightEye).frame = eyeMark(toPreview(*f.rightEye));
    }
}

QList<OverlayMark> FaceOverlay::visibleMarks() const
{
    QList<OverlayMark> shown;
    for (const OverlayMark &mark : m_marks)
        if (!mark.hidden)
            shown.append(mark);
    return shown;
}
