/*
 * A widget that draws the latest camera frame stretched over its whole area, then draws each
 * visible overlay mark as a border pixmap on top.
 */
#include "exams/media/camera_preview_view.h"

#include <QPainter>

CameraPreviewView::CameraPreviewView(QWidget *parent)
    : QWidget(parent), m_borderImage(QStringLiteral(":/images/Rectangle.png")),
      m_redBorderImage(QStringLiteral(":/images/red_square.png"))
{
    // Opaque painting holds because paintEvent fills every pixel with black first, so Qt need not
    // clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CameraPreviewView::showFrame(const QImage &frame, const QList<FaceFeature> &faces, const QRectF &videoBox)
{
    m_frame = frame;
    // Marks are laid out against the widget's current size, so a resize takes effect with the next
    // frame.
    m_overlay.drawFaces(faces, videoBox, !faces.isEmpty(), QSizeF(size()));
    update();
}

void CameraPreviewView::clear()
{
    m_frame = QImage();
    m_overlay.clear();
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull())
        painter.drawImage(QRectF(rect()), m_frame);
    // Marks named "FaceLayer" get the face border; every other mark gets the red one.
    for (const OverlayMark &mark : m_overlay.visibleMarks())
        painter.drawPixmap(mark.frame.toRect(),
                           mark.name == QLatin1String("FaceLayer") ? m_borderImage : m_redBorderImage);
}
