#pragma once
// User-client connections to registry services other than the SMC (IOServiceOpen,
// IOConnectCallMethod with scalar arguments, IOServiceClose). The ambient-light controller
// "AppleLMUController" answers selector 0 with the light sensor's raw value (no input scalars; the
// value in the first output scalar) and selector 1 with the keyboard backlight's level (one input
// scalar, 0; one output scalar).
#include "platform/io_return.h"
#include "platform/registry.h"

#include <QList>
#include <QVariant>

#include <memory>

namespace platform {

using ServiceConnection = quint32; // 0 = none

class ServiceConnections
{
public:
    virtual ~ServiceConnections() = default;
    // Opens a connection of `type` for the own task on `service`; `connection` is non-zero on
    // success.
    virtual IoReturn open(EntryId service, quint32 type, ServiceConnection &connection) = 0;
    virtual IoReturn close(ServiceConnection connection) = 0;
    // Calls a method with scalar input; `output` is sized by the caller to the scalars wanted and
    // filled on success.
    virtual IoReturn callScalarMethod(ServiceConnection connection, quint32 selector, const QList<quint64> &input,
                                      QList<quint64> &output) = 0;
};

ServiceConnections &serviceConnections();

// The system's display-services client: a class without a public header that Apple silicon
// systems have, looked up by name at run time. Nothing when the class does not exist.
class DisplayServicesClient
{
public:
    virtual ~DisplayServicesClient() = default;
    // The property's value ("KeyboardBacklightBrightness", "AggregatedLux"), invalid when the
    // client has none.
    virtual QVariant copyPropertyForKey(const QString &key) = 0;
};

std::unique_ptr<DisplayServicesClient> makeDisplayServicesClient();

} // namespace platform
