#pragma once
// The test screen of location services: a map follows the machine's location, centred and zoomed
// in, with the address reverse geocoding finds for it; the operator judges with Pass or Fail
// within a fixed 30-second countdown. Without permission the location page of the privacy
// settings is opened at each appearance.
#include "exams/exam_screen_frame.h"
#include "platform/location.h"

class PlainMapView;
class QLabel;

namespace LocationRules {
inline constexpr int kCountDownSeconds = 30;
inline constexpr double kSpanDegrees = 0.007;
inline constexpr const char *kPrivacySettingsURL = platform::kLocationPrivacySettingsURL;
// The address of a placemark: ISO country code, then the parts present, in the order and with
// the spacing the address line uses (a name stands for thoroughfare and sub-thoroughfare).
QString addressOfPlacemark(const platform::Placemark &placemark);
} // namespace LocationRules

class MapViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit MapViewController(QWidget *parent = nullptr);

    void viewWillAppear() override;
    void prepareForTest() override;
    void startTesting() override;
    void stopTesting() override;
    int countDownTime() const override { return LocationRules::kCountDownSeconds; }

    // The map's report of a new user location: centre the map on it and look up its address.
    void mapViewDidUpdateUserLocation(const platform::Coordinate &location);

    PlainMapView *mapView() const { return m_mapView; }
    QLabel *addressLabel() const { return m_addressLabel; }

private:
    PlainMapView *m_mapView = nullptr;
    QLabel *m_addressLabel = nullptr;
};
