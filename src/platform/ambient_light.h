#pragma once
// The ambient-light sensor. On Apple silicon it is read through the display-services client, a
// system class without a public interface that is looked up by its name at run time; on Intel
// through the user client of the "AppleLMUController" service (found through the registry).
#include "platform/io_return.h"
#include "platform/registry.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace platform {

class DisplayServicesClient
{
public:
    virtual ~DisplayServicesClient() = default;
    // copyPropertyForKey: ("AggregatedLux", "KeyboardBacklightBrightness", ...): a number, or an
    // invalid value when the client has none.
    virtual QVariant copyPropertyForKey(const QString &key) const = 0;
};

// A new instance of the class "DisplayServicesClient", or null when the class cannot be looked up.
std::unique_ptr<DisplayServicesClient> makeDisplayServicesClient();

using LmuConnection = quint32; // 0 = none

class LmuUserClient
{
public:
    virtual ~LmuUserClient() = default;
    // IOServiceOpen of an "AppleLMUController" service with a connection type.
    virtual IoReturn open(EntryId service, quint32 connectionType, LmuConnection &connection) = 0;
    virtual IoReturn close(LmuConnection connection) = 0;
    // IOConnectCallMethod with scalar inputs only and room for `outputCount` scalar outputs.
    // Selector 0 reads the light sensor: its raw value in the first output.
    virtual IoReturn callScalarMethod(LmuConnection connection, quint32 selector,
                                      const QList<quint64> &inputs, quint32 outputCount,
                                      QList<quint64> &outputs) = 0;
};

LmuUserClient &lmuUserClient();

} // namespace platform
