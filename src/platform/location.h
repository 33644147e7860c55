#pragma once
// Location services (CoreLocation): whether they are on, the program's authorisation and its
// request, the user's location as a map view follows it, and reverse geocoding of a position into
// placemarks.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// CLAuthorizationStatus.
enum LocationAuthorization : int {
    locationNotDetermined = 0,
    locationRestricted = 1,
    locationDenied = 2,
    locationAuthorizedAlways = 3,
    locationAuthorizedWhenInUse = 4,
};

// The privacy settings page of location services, opened when the program is not allowed.
inline constexpr const char *kLocationPrivacySettingsURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices";

// Either grant of authorisation.
inline bool locationAuthorized(int status)
{
    return status == locationAuthorizedAlways || status == locationAuthorizedWhenInUse;
}

struct Coordinate
{
    double latitude = 0;
    double longitude = 0;
};

// One reverse-geocoding result; a part the geocoder did not find is nothing.
struct Placemark
{
    std::optional<QString> isoCountryCode, country, postalCode, administrativeArea,
        subAdministrativeArea, locality, subLocality, name, thoroughfare, subThoroughfare;
};

class LocationManager
{
public:
    virtual ~LocationManager() = default;
    virtual bool locationServicesEnabled() const = 0;
    virtual int authorizationStatus() const = 0;
    // Asks the user for when-in-use authorisation; the answer comes later (the status changes).
    virtual void requestWhenInUseAuthorization() = 0;
};

LocationManager &locationManager();

// The user location as a map view shows it: while shown, each update of the position is reported
// (the current one soon after showing starts). Nothing is reported without authorisation.
class UserLocationSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~UserLocationSource() override = default;
    virtual void setShowsUserLocation(bool shows) = 0;
    virtual bool showsUserLocation() const = 0;

signals:
    void didUpdateUserLocation(const platform::Coordinate &location);
};

std::unique_ptr<UserLocationSource> makeUserLocationSource(QObject *parent = nullptr);

// A reverse geocoder: the completion runs later on the calling thread with the placemarks found
// and, on failure, the error's description (placemarks may still have come).
class Geocoder : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Geocoder() override = default;
    using Completion = std::function<void(const QList<Placemark> &placemarks, const QString &error)>;
    virtual void reverseGeocodeLocation(const Coordinate &location, Completion completion) = 0;
};

std::unique_ptr<Geocoder> makeGeocoder(QObject *parent = nullptr);

} // namespace platform
