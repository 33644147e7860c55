/*
 * Draws a plain panel with a grid and, while showing the user's location, a dot and a caption for
 * the cached fix. The fix is read only when display is switched or updateUserLocation is called;
 * paintEvent and the tooltip reuse the cached value.
 */
#include "exams/ports/location_map_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

LocationMapView::LocationMapView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MapView"));
    setMinimumSize(240, 160);
}

void LocationMapView::setShowsUserLocation(bool shows)
{
    m_shows = shows;
    updateUserLocation();
}

void LocationMapView::updateUserLocation()
{
    // Turning display off drops the cached fix, so the caption and the painting show nothing until
    // it is turned on again.
    m_fix = m_shows ? platform::locationManager().userLocation() : std::nullopt;
    setToolTip(caption());
    update();
}

QString LocationMapView::positionText(double latitude, double longitude)
{
    // Five decimals with the hemisphere taken from the sign, e.g. (-33.5, 151.2) gives "33.50000°
    // S, 151.20000° E"; zero counts as N or E.
    return QStringLiteral("%1° %2, %3° %4")
        .arg(qAbs(latitude), 0, 'f', 5)
        .arg(latitude < 0 ? QLatin1Char('S') : QLatin1Char('N'))
        .arg(qAbs(longitude), 0, 'f', 5)
        .arg(longitude < 0 ? QLatin1Char('W') : QLatin1Char('E'));
}

QString LocationMapView::caption() const
{
    if (!m_shows)
        return QString();
    if (!m_fix)
        return tr("Location unknown");
    const QString position = positionText(m_fix->latitude, m_fix->longitude);
    // The address goes on a second line only when it is non-empty.
    return m_fix->address.isEmpty() ? position : position + QLatin1Char('\n') + m_fix->address;
}

void LocationMapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect().adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillRect(area, QColor(232, 238, 226));
    // A light grid of parallels and meridians.
    painter.setPen(QPen(QColor(205, 214, 198), 1));
    for (int x = 0; x < width(); x += 32)
        painter.drawLine(x, 0, x, height());
    for (int y = 0; y < height(); y += 32)
        painter.drawLine(0, y, width(), y);
    painter.setPen(QPen(QColor(170, 178, 165), 1));
    painter.drawRect(area);
    if (!m_shows)
        return;

    // The caption fills the area below 55% of the height, under the dot, which sits at 35% of the
    // height.
    const QRectF textArea = area.adjusted(8, area.height() * 0.55, -8, -6);
    if (m_fix) {
        // The user's location: a blue dot with a halo, in the middle.
        const QPointF centre(area.center().x(), area.top() + area.height() * 0.35);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 122, 255, 60));
        painter.drawEllipse(centre, 18, 18);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, 8, 8);
        painter.setBrush(QColor(0, 122, 255));
        painter.drawEllipse(centre, 6, 6);
    }
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(textArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption());
}
