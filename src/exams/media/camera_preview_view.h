#pragma once
// The camera's live picture with the face marks over it. The picture fills the view; the marks
// are laid out by FaceOverlay in the view's coordinates and drawn on the GUI thread.
#include "exams/media/face_overlay.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

class CameraPreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit CameraPreviewView(QWidget *parent = nullptr);

    // A frame and the faces found in it (none: every mark is hidden).
    void showFrame(const QImage &frame, const QList<FaceFeature> &faces, const QRectF &videoBox);
    // Back to black, without marks.
    void clear();

    const QImage &frame() const { return m_frame; }
    const FaceOverlay &overlay() const { return m_overlay; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
    FaceOverlay m_overlay;
    QPixmap m_borderImage;    // around faces
    QPixmap m_redBorderImage; // around eyes
};
