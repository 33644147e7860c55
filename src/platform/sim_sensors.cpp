// Bluetooth devices and inquiries, the Intel light sensor's state and location services of the
// simulated Mac, and their control (the light sensor is read through the ambient-light
// controller's connection, sim_keyboard_backlight.cpp).
#include "platform/sim_machine.h"
#include "platform/sim_sensors_control.h"
#include "platform/sim_sensors_state.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cmath>

namespace platform::sim {
namespace {

template<class F>
auto onState(F f)
{
    return Machine::instance().with([&](MachineState &s) { return f(s.sensors); });
}

// ---- Profile sections ----

QString where(const QString &path, const char *problem) { return path + QString::fromLatin1(problem); }

QVariantMap objectAt(const QVariant &v, const QString &path)
{
    if (v.typeId() != QMetaType::QVariantMap)
        throw ProfileFieldError{where(path, ": not an object")};
    return v.toMap();
}

QVariantList listAt(const QVariantMap &m, const QString &key, const QString &path)
{
    if (!m.contains(key) || !m.value(key).isValid())
        return {};
    if (m.value(key).typeId() != QMetaType::QVariantList)
        throw ProfileFieldError{where(path + QLatin1Char('.') + key, ": not a list")};
    return m.value(key).toList();
}

std::optional<QString> optionalText(const QVariantMap &m, const QString &key, const QString &path)
{
    if (!m.contains(key) || !m.value(key).isValid())
        return std::nullopt;
    if (m.value(key).typeId() != QMetaType::QString)
        throw ProfileFieldError{where(path + QLatin1Char('.') + key, ": not a text")};
    return m.value(key).toString();
}

double numberAt(const QVariantMap &m, const QString &key, const QString &path, double fallback)
{
    if (!m.contains(key) || !m.value(key).isValid())
        return fallback;
    const int t = m.value(key).typeId();
    if (t != QMetaType::LongLong && t != QMetaType::Double)
        throw ProfileFieldError{where(path + QLatin1Char('.') + key, ": not a number")};
    return m.value(key).toDouble();
}

BluetoothDeviceInfo deviceAt(const QVariant &v, const QString &path)
{
    const QVariantMap m = objectAt(v, path);
    BluetoothDeviceInfo d;
    d.name = optionalText(m, QStringLiteral("name"), path);
    d.address = optionalText(m, QStringLiteral("address"), path).value_or(QString());
    if (m.contains(QStringLiteral("connected"))) {
        if (m.value(QStringLiteral("connected")).typeId() != QMetaType::Bool)
            throw ProfileFieldError{where(path + QStringLiteral(".connected"), ": not true or false")};
        d.connected = m.value(QStringLiteral("connected")).toBool();
    }
    return d;
}

Placemark placemarkAt(const QVariant &v, const QString &path)
{
    const QVariantMap m = objectAt(v, path);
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
        p.*member = optionalText(m, QString::fromLatin1(key), path);
    return p;
}

int authorizationAt(const QVariant &v, const QString &path)
{
    if (v.typeId() == QMetaType::LongLong)
        return int(v.toLongLong());
    static const QHash<QString, int> names{{QStringLiteral("notDetermined"), locationNotDetermined},
                                           {QStringLiteral("restricted"), locationRestricted},
                                           {QStringLiteral("denied"), locationDenied},
                                           {QStringLiteral("authorizedAlways"), locationAuthorizedAlways},
                                           {QStringLiteral("authorizedWhenInUse"), locationAuthorizedWhenInUse}};
    if (v.typeId() != QMetaType::QString || !names.contains(v.toString()))
        throw ProfileFieldError{where(path, ": not a status")};
    return names.value(v.toString());
}

// ---- Bluetooth ----

std::atomic<bool> g_pacedByHand{false};

class SimInquiry;
QList<QPointer<SimInquiry>> &runningInquiries()
{
    static QList<QPointer<SimInquiry>> list;
    return list;
}

class SimInquiry final : public BluetoothDeviceInquiry
{
public:
    using BluetoothDeviceInquiry::BluetoothDeviceInquiry;
    ~SimInquiry() override { runningInquiries().removeAll(this); }

    void setInquiryLength(int seconds) override { m_length = std::max(1, seconds); }

    IoReturn start() override
    {
        if (m_running)
            return kIoReturnBusy;
        const auto power = Machine::instance().with([](MachineState &s) { return s.bluetoothPower; });
        if (!power || !*power)
            return kIoReturnNotOpen;
        m_running = true;
        ++m_run;
        runningInquiries().append(this);
        const int run = m_run;
        QMetaObject::invokeMethod(this, [this, run] {
            if (m_running && m_run == run)
                emit deviceInquiryStarted();
        }, Qt::QueuedConnection);
        if (!g_pacedByHand) {
            const QList<SimInquiryDevice> devices = onState([](SimSensors &s) { return s.inquiryDevices; });
            for (const SimInquiryDevice &d : devices)
                if (d.seconds < m_length)
                    QTimer::singleShot(int(d.seconds * 1000), this, [this, run, device = d.device] {
                        if (m_running && m_run == run)
                            found(device);
                    });
            QTimer::singleShot(m_length * 1000, this, [this, run] {
                if (m_running && m_run == run)
                    finish(false);
            });
        }
        return kIoReturnSuccess;
    }

    IoReturn stop() override
    {
        if (m_running)
            finish(true);
        return kIoReturnSuccess;
    }

    void found(const BluetoothDeviceInfo &device) { emit deviceInquiryDeviceFound(device); }

    void finish(bool aborted)
    {
        m_running = false;
        runningInquiries().removeAll(this);
        emit deviceInquiryComplete(kIoReturnSuccess, aborted);
    }

private:
    int m_length = 10;
    int m_run = 0;
    bool m_running = false;
};

// ---- Ambient light ----

// About 28,000 raw counts per lux, near enough to the sensor's curve for the light a person sets.
constexpr double kRawPerLux = 28000.0;

// ---- Location ----

class SimUserLocation;
QList<QPointer<SimUserLocation>> &showingSources()
{
    static QList<QPointer<SimUserLocation>> list;
    return list;
}

class SimUserLocation final : public UserLocationSource
{
public:
    using UserLocationSource::UserLocationSource;
    ~SimUserLocation() override { showingSources().removeAll(this); }

    void setShowsUserLocation(bool shows) override
    {
        if (shows == m_shows)
            return;
        m_shows = shows;
        if (!shows) {
            showingSources().removeAll(this);
            return;
        }
        showingSources().append(this);
        reportCurrent();
    }
    bool showsUserLocation() const override { return m_shows; }

    // Reports where the machine is now, soon (as the system does), when allowed.
    void reportCurrent()
    {
        const auto at = onState([](SimSensors &s) -> std::optional<Coordinate> {
            if (!s.locationServicesEnabled || !locationAuthorized(s.locationAuthorization) || s.places.isEmpty())
                return std::nullopt;
            return s.places.at(s.place).coordinate;
        });
        if (!at)
            return;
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
        const auto answer = onState([&](SimSensors &s) -> std::pair<QList<Placemark>, QString> {
            for (const SimPlace &p : s.places)
                if (std::abs(p.coordinate.latitude - location.latitude) < 1e-9
                    && std::abs(p.coordinate.longitude - location.longitude) < 1e-9) {
                    if (p.placemark)
                        return {{*p.placemark}, QString()};
                    return {{}, p.geocoderError};
                }
            return {{}, QStringLiteral("The operation couldn\u2019t be completed. (kCLErrorDomain error 8.)")};
        });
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
        return onState([](SimSensors &s) { return s.locationServicesEnabled; });
    }
    int authorizationStatus() const override
    {
        return onState([](SimSensors &s) { return s.locationAuthorization; });
    }
    void requestWhenInUseAuthorization() override
    {
        onState([](SimSensors &s) { ++s.whenInUseRequests; });
    }
};

} // namespace

void buildSensors(const QVariantMap &document, SimSensors &sensors)
{
    sensors = SimSensors();
    const QVariant bt = document.value(QStringLiteral("bluetooth"));
    if (bt.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = bt.toMap();
        const QVariantList paired = listAt(m, QStringLiteral("paired"), QStringLiteral("bluetooth"));
        for (int i = 0; i < paired.size(); ++i)
            sensors.pairedDevices.append(deviceAt(paired[i], QStringLiteral("bluetooth.paired[%1]").arg(i)));
        const QVariantList inRange = listAt(m, QStringLiteral("inRange"), QStringLiteral("bluetooth"));
        for (int i = 0; i < inRange.size(); ++i) {
            const QString path = QStringLiteral("bluetooth.inRange[%1]").arg(i);
            const double seconds = numberAt(objectAt(inRange[i], path), QStringLiteral("seconds"), path, 1.0);
            if (seconds < 0)
                throw ProfileFieldError{where(path + QStringLiteral(".seconds"), ": negative")};
            sensors.inquiryDevices.append({deviceAt(inRange[i], path), seconds});
        }
    }
    const QVariant light = document.value(QStringLiteral("ambientLight"));
    if (light.isValid() && !light.isNull()) {
        const QString path = QStringLiteral("ambientLight");
        const QVariantMap m = objectAt(light, path);
        const double raw = numberAt(m, QStringLiteral("lightSensorRaw"), path, 0);
        if (raw < 0)
            throw ProfileFieldError{where(path + QStringLiteral(".lightSensorRaw"), ": negative")};
        sensors.lightSensorRaw = quint64(raw);
        sensors.lightSensorOpenError = IoReturn(numberAt(m, QStringLiteral("lightSensorOpenError"), path, 0));
    }
    const QVariant loc = document.value(QStringLiteral("location"));
    if (loc.isValid() && !loc.isNull()) {
        const QString path = QStringLiteral("location");
        const QVariantMap m = objectAt(loc, path);
        if (m.contains(QStringLiteral("servicesEnabled"))) {
            if (m.value(QStringLiteral("servicesEnabled")).typeId() != QMetaType::Bool)
                throw ProfileFieldError{where(path + QStringLiteral(".servicesEnabled"), ": not true or false")};
            sensors.locationServicesEnabled = m.value(QStringLiteral("servicesEnabled")).toBool();
        }
        if (m.contains(QStringLiteral("authorization")))
            sensors.locationAuthorization = authorizationAt(m.value(QStringLiteral("authorization")),
                                                            path + QStringLiteral(".authorization"));
        const QVariantList places = listAt(m, QStringLiteral("places"), path);
        for (int i = 0; i < places.size(); ++i) {
            const QString at = QStringLiteral("location.places[%1]").arg(i);
            const QVariantMap p = objectAt(places[i], at);
            SimPlace place;
            place.coordinate = {numberAt(p, QStringLiteral("latitude"), at, 0),
                                numberAt(p, QStringLiteral("longitude"), at, 0)};
            if (p.contains(QStringLiteral("placemark")) && !p.value(QStringLiteral("placemark")).isNull())
                place.placemark = placemarkAt(p.value(QStringLiteral("placemark")), at + QStringLiteral(".placemark"));
            place.geocoderError = optionalText(p, QStringLiteral("geocoderError"), at).value_or(QString());
            sensors.places.append(place);
        }
    }
}

// ---- Control ----

void setBluetoothInquiryPacedByHand(bool byHand) { g_pacedByHand = byHand; }

void bluetoothDeviceAnswers(const BluetoothDeviceInfo &device)
{
    const auto running = runningInquiries();
    for (const QPointer<SimInquiry> &inquiry : running)
        if (inquiry)
            inquiry->found(device);
}

void completeBluetoothInquiries()
{
    const auto running = runningInquiries();
    for (const QPointer<SimInquiry> &inquiry : running)
        if (inquiry)
            inquiry->finish(false);
}

int runningBluetoothInquiries() { return int(runningInquiries().size()); }

void setPairedBluetoothDevices(const QList<BluetoothDeviceInfo> &devices)
{
    onState([&](SimSensors &s) { s.pairedDevices = devices; });
}

void setInquiryBluetoothDevices(const QList<BluetoothDeviceInfo> &devices, double secondsApart)
{
    onState([&](SimSensors &s) {
        s.inquiryDevices.clear();
        for (qsizetype i = 0; i < devices.size(); ++i)
            s.inquiryDevices.append({devices[i], secondsApart * double(i + 1)});
    });
}

void setLightSensorRaw(quint64 raw)
{
    onState([&](SimSensors &s) { s.lightSensorRaw = raw; });
}

void setLightSensorOpenError(IoReturn error)
{
    onState([&](SimSensors &s) { s.lightSensorOpenError = error; });
}

void queueLightSensorReads(const QList<IoReturn> &results)
{
    onState([&](SimSensors &s) { s.lightSensorReads.append(results); });
}

void setAmbientLight(double lux)
{
    lux = std::max(0.0, lux);
    onMachine([&](MachineState &s) {
        if (s.hasDisplayServices)
            s.displayServices.insert(QStringLiteral("AggregatedLux"), lux);
        s.sensors.lightSensorRaw = quint64(std::llround(lux * kRawPerLux));
    });
}

double ambientLight()
{
    return onMachine([](MachineState &s) {
        if (s.hasDisplayServices && s.displayServices.value(QStringLiteral("AggregatedLux")).isValid())
            return s.displayServices.value(QStringLiteral("AggregatedLux")).toDouble();
        return double(s.sensors.lightSensorRaw) / kRawPerLux;
    });
}

void setLocationServicesEnabled(bool enabled)
{
    onState([&](SimSensors &s) { s.locationServicesEnabled = enabled; });
}

void setLocationAuthorization(int status)
{
    onState([&](SimSensors &s) { s.locationAuthorization = status; });
}

int whenInUseAuthorizationRequests()
{
    return onState([](SimSensors &s) { return s.whenInUseRequests; });
}

int moveToPlace(int index)
{
    const int now = onState([&](SimSensors &s) {
        if (s.places.isEmpty())
            return 0;
        const int n = int(s.places.size());
        s.place = ((index % n) + n) % n;
        return s.place;
    });
    const auto showing = showingSources();
    for (const QPointer<SimUserLocation> &source : showing)
        if (source)
            source->reportCurrent();
    return now;
}

int currentPlace() { return onState([](SimSensors &s) { return s.place; }); }
int placeCount() { return onState([](SimSensors &s) { return int(s.places.size()); }); }

void moveTo(const Coordinate &coordinate, const std::optional<Placemark> &placemark, const QString &geocoderError)
{
    const int index = onState([&](SimSensors &s) {
        s.places.append({coordinate, placemark, geocoderError});
        return int(s.places.size()) - 1;
    });
    moveToPlace(index);
}

} // namespace platform::sim

namespace platform {

std::unique_ptr<BluetoothDeviceInquiry> makeBluetoothDeviceInquiry(QObject *parent)
{
    return std::make_unique<sim::SimInquiry>(parent);
}

LocationManager &locationManager()
{
    static sim::SimLocationManager instance;
    return instance;
}

std::unique_ptr<UserLocationSource> makeUserLocationSource(QObject *parent)
{
    return std::make_unique<sim::SimUserLocation>(parent);
}

std::unique_ptr<Geocoder> makeGeocoder(QObject *parent)
{
    return std::make_unique<sim::SimGeocoder>(parent);
}

} // namespace platform
