/*
 * Paints a tile-free map: a grid, a dashed border, and the user location as a dot placed by its
 * offset from the region centre in proportion to the region's span. Location updates come from a
 * platform user location source, are stored, repaint the view and are re-emitted as
 * didUpdateUserLocation.
 */
#include "exams/plain_map_view.h"

#include <QPainter>
#include <cmath>

PlainMapView::PlainMapView(QWidget *parent)
    : QWidget(parent), m_source(platform::makeUserLocationSource(this))
{
    setObjectName(QStringLiteral("MapView"));
    setMinimumSize(320, 220);
    connect(m_source.get(), &platform::UserLocationSource::didUpdateUserLocation, this,
            [this](const platform::Coordinate &location) {
                m_userLocation = location;
                update();
                emit didUpdateUserLocation(location);
            });
}

PlainMapView::~PlainMapView() = default;

void PlainMapView::setShowsUserLocation(bool shows) { m_source->setShowsUserLocation(shows); }
bool PlainMapView::showsUserLocation() const { return m_source->showsUserLocation(); }

// The animation flag is ignored; the region changes at once.
void PlainMapView::setRegion(const platform::Coordinate &center, double latitudeDelta, double longitudeDelta, bool)
{
    m_center = center;
    m_latitudeDelta = latitudeDelta;
    m_longitudeDelta = longitudeDelta;
    update();
}

void PlainMapView::setAddress(const QString &address)
{
    m_address = address;
    update();
}

QString PlainMapView::coordinateText(const platform::Coordinate &c)
{
    // Each coordinate is written as its absolute value to five decimals plus a hemisphere letter;
    // zero counts as N or E.
    return QStringLiteral("%1° %2, %3° %4")
        .arg(std::abs(c.latitude), 0, 'f', 5)
        .arg(c.latitude < 0 ? QLatin1Char('S') : QLatin1Char('N'))
        .arg(std::abs(c.longitude), 0, 'f', 5)
        .arg(c.longitude < 0 ? QLatin1Char('W') : QLatin1Char('E'));
}

void PlainMapView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    p.fillRect(area, QColor(236, 240, 232));
    p.setPen(QPen(QColor(210, 214, 204), 1));
    const int step = 40;
    // Starting at the centre modulo the step puts a grid line through the centre: width 330 gives
    // centre 165 and lines at 5, 45, ..., 165.
    for (int x = int(area.center().x()) % step; x < area.width(); x += step)
        p.drawLine(QPointF(x, 0), QPointF(x, area.height()));
    for (int y = int(area.center().y()) % step; y < area.height(); y += step)
        p.drawLine(QPointF(0, y), QPointF(area.width(), y));
    p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
    p.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));

    QPointF dot = area.center();
    // Without a region, or with a span that is not positive, the dot stays at the view's centre.
    if (m_userLocation && m_center && m_latitudeDelta > 0 && m_longitudeDelta > 0) {
        // The offset is a share of the span: a user 0.005° east of centre with a 0.01° span moves
        // the dot half the width, to the right edge.
        dot.rx() += (m_userLocation->longitude - m_center->longitude) / m_longitudeDelta * area.width();
        // Subtracted because screen y grows downward while latitude grows northward.
        dot.ry() -= (m_userLocation->latitude - m_center->latitude) / m_latitudeDelta * area.height();
    }
    QFont font = p.font();
    font.setPointSize(11);
    p.setFont(font);
    // With no location only a dash is drawn; the address is not shown either.
    if (!m_userLocation) {
        p.setPen(QColor(90, 90, 90));
        p.drawText(area, Qt::AlignCenter, QStringLiteral("—"));
        return;
    }
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(0, 122, 255));
    p.drawEllipse(dot, 9, 9);
    p.setPen(QColor(40, 40, 40));
    const QRectF below(0, dot.y() + 14, area.width(), 22);
    p.drawText(below, Qt::AlignHCenter | Qt::AlignTop, coordinateText(*m_userLocation));
    // The address goes in a bold, wrapped 44 px box below the coordinates, and only when it has
    // more than whitespace.
    if (!m_address.trimmed().isEmpty()) {
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(8, below.bottom(), area.width() - 16, 44), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   m_address.trimmed());
    }
}
