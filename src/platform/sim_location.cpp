// Location services of the simulated Mac: the location manager, user-location sources, the
// reverse geocoder, the profile's "location" section (the places the machine can be at) and their
// control.
#include "platform/location.h"
#include "platform/sim_machine.h"
#include "platform/sim_profile_reader.h"
#include "platform/sim_sensors_control.h"
#include "platform/sim_sensors_state.h"

#include <QHash>
#include <QPointer>
#include <cmath>
#include <utility>

namespace platform::sim {
namespace {

// Each of the ten placemark members gets whatever optionalText returns for its key, set through
// the pointer-to-member table; supporting one more placemark text needs only one more row in the
// table and the same member in Placemark.
Placemark placemarkAt(const QVariant &v, const QString &path)
{
    const Reader r = Reader::element(v, path);
    Placemark p;
    const std::pair<const char *, std::optional<QString> Placemark::*> parts[] = {
        {"isoCountryCode", &Placemark::isoCountryCode},
        {"country", &Placemark::country},
        {"postalCode", &Placemark::postalCode},
        {"administrativeArea", &Placemark::administrativeArea},
        {"subAdministrativeArea", &Placemark::subAdministrativeArea},
        {"locality", &Placemark::locality},
        {"subLocality", &Placemark::subLocality},
        {"name", &Placemark::name},
        {"thoroughfare", &Placemark::thoroughfare},
        {"subThoroughfare", &Placemark::subThoroughfare},
    };
    for (const auto &[key, member] : parts)
        p.*member = r.optionalText(QString::fromLatin1(key));
    return p;
}

int authorizationAt(const QVariant &v, const QString &path)
{
    // A value of type LongLong is taken as the status number as it stands, without checking it
    // against the five names. A text must be one of the names. Anything else, such as null, a
    // boolean or an unknown name, throws with the field's path.
    if (v.typeId() == QMetaType::LongLong)
        return int(v.toLongLong());
    static const QHash<QString, int> names{{QStringLiteral("notDetermined"), locationNotDetermined},
                                           {QStringLiteral("restricted"), locationRestricted},
                                           {QStringLiteral("denied"), locationDenied},
                                           {QStringLiteral("authorizedAlways"), locationAuthorizedAlways},
                                           {QStringLiteral("authorizedWhenInUse"), locationAuthorizedWhenInUse}};
    if (v.typeId() != QMetaType::QString || !names.contains(v.toString()))
        throw ProfileFieldError{path + QStringLiteral(": not a status")};
    return names.value(v.toString());
}

class SimUserLocation;
// Holds the sources whose showsUserLocation is on, in the order they were turned on; moveToPlace
// walks it to push each new place.
QList<QPointer<SimUserLocation>> &showingSources()
{
    static QList<QPointer<SimUserLocation>> list;
    return list;
}

class SimUserLocation final : public UserLocationSource
{
public:
    using UserLocationSource::UserLocationSource;
    // Removing itself here keeps moveToPlace from reaching a source that is being destroyed.
    ~SimUserLocation() override { showingSources().removeAll(this); }

    void setShowsUserLocation(bool shows) override
    {
        // A repeated call with the same value returns here, so a source is never appended twice
        // and a second "on" sends no second report.
        if (shows == m_shows)
            return;
        m_shows = shows;
        if (!shows) {
            showingSources().removeAll(this);
            return;
        }
        showingSources().append(this);
        // Turning on reports the current place at once (queued), rather than waiting for the next
        // moveToPlace.
        reportCurrent();
    }
    bool showsUserLocation() const override { return m_shows; }

    // Reports where the machine is now, soon (as the system does), when allowed.
    void reportCurrent()
    {
        const auto at = onSensors([](SimSensors &s) -> std::optional<Coordinate> {
            // Nothing is reported while services are off, while locationAuthorized rejects the
            // status, or when the profile lists no places; s.place is kept in range by
            // moveToPlace.
            if (!s.locationServicesEnabled || !locationAuthorized(s.locationAuthorization) || s.places.isEmpty())
                return std::nullopt;
            return s.places.at(s.place).coordinate;
        });
        if (!at)
            return;
        // The queued call runs after this returns, on this object's thread, and Qt drops it if the
        // object is gone by then. The m_shows check drops an update when the source was turned off
        // in the meantime.
        QMetaObject::invokeMethod(this, [this, c = *at] {
            if (m_shows)
                emit didUpdateUserLocation(c);
        }, Qt::QueuedConnection);
    }

private:
    bool m_shows = false;
};

class SimGeocoder final : public Geocoder
{
public:
    using Geocoder::Geocoder;
    void reverseGeocodeLocation(const Coordinate &location, Completion completion) override
    {
        // The first place whose latitude and longitude both lie within 1e-9 of the request answers
        // it, so a caller must pass a place's coordinate as the profile gives it. A place with a
        // placemark yields that one placemark and an empty error; a place without one yields no
        // placemarks and its geocoderError text.
        const auto answer = onSensors([&](SimSensors &s) -> std::pair<QList<Placemark>, QString> {
            for (const SimPlace &p : s.places)
                if (std::abs(p.coordinate.latitude - location.latitude) < 1e-9
                    && std::abs(p.coordinate.longitude - location.longitude) < 1e-9) {
                    if (p.placemark)
                        return {{*p.placemark}, QString()};
                    return {{}, p.geocoderError};
                }
            // No place at the coordinate gives an empty list and this fixed error text.
            return {{}, QStringLiteral("The operation couldn\u2019t be completed. (kCLErrorDomain error 8.)")};
        });
        // The completion runs queued, after reverseGeocodeLocation has returned, and only if one
        // was given.
        QMetaObject::invokeMethod(this, [answer, completion = std::move(completion)] {
            if (completion)
                completion(answer.first, answer.second);
        }, Qt::QueuedConnection);
    }
};

class SimLocationManager final : public LocationManager
{
public:
    bool locationServicesEnabled() const override
    {
        return onSensors([](SimSensors &s) { return s.locationServicesEnabled; });
    }
    int authorizationStatus() const override
    {
        return onSensors([](SimSensors &s) { return s.locationAuthorization; });
    }
    void requestWhenInUseAuthorization() override
    {
        // Only counts the request and leaves the status as it is. A test reads the count through
        // whenInUseAuthorizationRequests and changes the status with setLocationAuthorization.
        onSensors([](SimSensors &s) { ++s.whenInUseRequests; });
    }
};

} // namespace

void buildLocation(const QVariantMap &document, SimSensors &sensors)
{
    const QVariant loc = document.value(QStringLiteral("location"));
    // A missing or null "location" section leaves every location default in sensors untouched.
    if (!loc.isValid() || loc.isNull())
        return;
    const Reader r = Reader::element(loc, QStringLiteral("location"));
    // A "servicesEnabled" or "authorization" that is there (null included) must be usable.
    if (r.map().contains(QStringLiteral("servicesEnabled"))) {
        // A present key must hold a boolean; an explicit null throws as well.
        if (r.raw(QStringLiteral("servicesEnabled")).typeId() != QMetaType::Bool)
            throw ProfileFieldError{r.field(QStringLiteral("servicesEnabled")) + QStringLiteral(": not true or false")};
        sensors.locationServicesEnabled = r.raw(QStringLiteral("servicesEnabled")).toBool();
    }
    if (r.map().contains(QStringLiteral("authorization")))
        sensors.locationAuthorization = authorizationAt(r.raw(QStringLiteral("authorization")),
                                                        r.field(QStringLiteral("authorization")));
    // Places are appended in profile order, and their index is what moveToPlace and currentPlace
    // use.
    const QVariantList places = r.list(QStringLiteral("places"));
    for (int i = 0; i < places.size(); ++i) {
        const Reader p = Reader::element(places[i], QStringLiteral("location.places[%1]").arg(i));
        SimPlace place;
        // A missing latitude or longitude becomes 0.
        place.coordinate = {p.number(QStringLiteral("latitude"), 0), p.number(QStringLiteral("longitude"), 0)};
        // An explicit null placemark counts as no placemark, so the geocoder answers that place
        // with its geocoderError text.
        if (p.map().contains(QStringLiteral("placemark")) && !p.raw(QStringLiteral("placemark")).isNull())
            place.placemark = placemarkAt(p.raw(QStringLiteral("placemark")), p.field(QStringLiteral("placemark")));
        place.geocoderError = p.text(QStringLiteral("geocoderError"));
        sensors.places.append(place);
    }
}

// ---- Control ----

void setLocationServicesEnabled(bool enabled)
{
    onSensors([&](SimSensors &s) { s.locationServicesEnabled = enabled; });
}

void setLocationAuthorization(int status)
{
    onSensors([&](SimSensors &s) { s.locationAuthorization = status; });
}

int whenInUseAuthorizationRequests()
{
    return onSensors([](SimSensors &s) { return s.whenInUseRequests; });
}

int moveToPlace(int index)
{
    // With no places, the current place is left alone and 0 is returned.
    const int now = onSensors([&](SimSensors &s) {
        if (s.places.isEmpty())
            return 0;
        const int n = int(s.places.size());
        // Wraps any index into range: with 3 places, -1 becomes ((-1 % 3) + 3) % 3 = 2, and 4
        // becomes 1.
        s.place = ((index % n) + n) % n;
        return s.place;
    });
    // The reports are sent after the onSensors call above has returned, because reportCurrent
    // calls onSensors itself; sources that have been destroyed show up as null and are skipped.
    const auto showing = showingSources();
    for (const QPointer<SimUserLocation> &source : showing)
        if (source)
            source->reportCurrent();
    return now;
}

int currentPlace() { return onSensors([](SimSensors &s) { return s.place; }); }
int placeCount() { return onSensors([](SimSensors &s) { return int(s.places.size()); }); }

} // namespace platform::sim

namespace platform {

LocationManager &locationManager()
{
    // Created on first use and kept for the rest of the program.
    static sim::SimLocationManager instance;
    return instance;
}

std::unique_ptr<UserLocationSource> makeUserLocationSource(QObject *parent)
{
    // Returns a new simulated source that starts with showsUserLocation off.
    return std::make_unique<sim::SimUserLocation>(parent);
}

std::unique_ptr<Geocoder> makeGeocoder(QObject *parent)
{
    return std::make_unique<sim::SimGeocoder>(parent);
}

} // namespace platform
