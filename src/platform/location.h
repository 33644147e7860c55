#pragma once
// Location services (CoreLocation): whether they are on, the program's authorisation and its
// request, and the user's location with the address a reverse look-up gives for it.
#include <QString>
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

struct LocationFix
{
    double latitude = 0;
    double longitude = 0;
    QString address; // empty when the look-up found none
};

class LocationManager
{
public:
    virtual ~LocationManager() = default;
    virtual bool locationServicesEnabled() const = 0;
    virtual int authorizationStatus() const = 0;
    // Asks the user for when-in-use authorisation; the answer comes later (the status changes).
    virtual void requestWhenInUseAuthorization() = 0;
    // The user's location, when authorised and known.
    virtual std::optional<LocationFix> userLocation() const = 0;
};

LocationManager &locationManager();

} // namespace platform
