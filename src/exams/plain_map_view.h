#pragma once
// A plain map view: no map tiles, a grid around the region's centre, the user location as a dot
// at its position with its coordinates written out, and the address under it. It follows the
// user location while it shows it, reporting each update as a map view's delegate call would.
#include "platform/location.h"

#include <QWidget>
#include <memory>
#include <optional>

class PlainMapView : public QWidget
{
    Q_OBJECT
public:
    explicit PlainMapView(QWidget *parent = nullptr);
    ~PlainMapView() override;

    void setShowsUserLocation(bool shows);
    bool showsUserLocation() const;
    // The shown region: its centre and its span in degrees.
    void setRegion(const platform::Coordinate &center, double latitudeDelta, double longitudeDelta,
                   bool animated);
    std::optional<platform::Coordinate> regionCenter() const { return m_center; }
    double latitudeDelta() const { return m_latitudeDelta; }
    std::optional<platform::Coordinate> userLocation() const { return m_userLocation; }
    void setAddress(const QString &address);
    QString address() const { return m_address; }
    // "52.52001° N, 13.40495° E"
    static QString coordinateText(const platform::Coordinate &c);

signals:
    void didUpdateUserLocation(const platform::Coordinate &location);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<platform::UserLocationSource> m_source;
    std::optional<platform::Coordinate> m_center;
    std::optional<platform::Coordinate> m_userLocation;
    double m_latitudeDelta = 0;
    double m_longitudeDelta = 0;
    QString m_address;
};
