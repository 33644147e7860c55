#pragma once
// The map of the Wi-Fi and location screens: no map tiles (Qt on Debian 12 has no map library),
// a plain panel that marks the user's location and writes its position and address.
#include "platform/location.h"

#include <QWidget>

#include <optional>

class LocationMapView : public QWidget
{
    Q_OBJECT
public:
    explicit LocationMapView(QWidget *parent = nullptr);

    // Turns the display of the user's location on (reads it now) or off.
    void setShowsUserLocation(bool shows);
    bool showsUserLocation() const { return m_shows; }
    // Reads the user's location again.
    void updateUserLocation();
    const std::optional<platform::LocationFix> &userLocation() const { return m_fix; }
    // The text under the mark: the position in degrees and the address, or why there is none.
    QString caption() const;

    // "52.52437° N, 13.41053° E"
    static QString positionText(double latitude, double longitude);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_shows = false;
    std::optional<platform::LocationFix> m_fix;
};
