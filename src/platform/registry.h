#pragma once
// The I/O registry: services found by class (with the superclass chain), by name or by matching
// properties; their property trees; parents and children; path look-ups; notifications when a
// matching service appears or goes away.
//
// Property values are QVariants: QString (text), qlonglong or qulonglong (integers), bool,
// double, QByteArray (data), QVariantList (arrays), QVariantMap (dictionaries), QDateTime (dates).
#include "platform/io_return.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <functional>
#include <optional>

namespace platform {

using EntryId = quint64;
inline constexpr EntryId kNoEntry = 0;

enum class Plane { Service, DeviceTree };

// What a service must be to match. Empty parts are not tested; all given parts must hold.
struct Matching
{
    QString className;      // IOServiceMatching: the entry's class or one of its superclasses
    QString name;           // IOServiceNameMatching: the entry's name
    QVariantMap properties; // IOPropertyMatch: each key present with an equal value

    static Matching ofClass(const QString &className) { return {className, {}, {}}; }
    static Matching ofName(const QString &name) { return {{}, name, {}}; }
};

enum class RegistryNotification { FirstMatch, Terminated };
using RegistryNotificationId = quint64;

class Registry
{
public:
    virtual ~Registry() = default;

    // The master port of the registry (IOMasterPort). Fails when the machine makes it fail.
    virtual IoReturn masterPort(quint32 &port) const = 0;

    // Every service that matches, in registry order (IOServiceGetMatchingServices). A failing
    // look-up returns its code and leaves `services` empty; no match is success with no services.
    virtual IoReturn matchingServices(const Matching &matching, QList<EntryId> &services) const = 0;
    // The first matching service, or kNoEntry (IOServiceGetMatchingService).
    virtual EntryId firstMatchingService(const Matching &matching) const = 0;

    virtual EntryId rootEntry() const = 0;
    // An entry by path: "IODeviceTree:/memory", "IOService:/AppleACPIPlatformExpert/...".
    virtual EntryId entryFromPath(const QString &path) const = 0;

    virtual QString name(EntryId entry) const = 0;
    virtual QString className(EntryId entry) const = 0;
    // Whether the entry's class is `className` or derives from it (IOObjectConformsTo).
    virtual bool conformsTo(EntryId entry, const QString &className) const = 0;
    // The entry's path in a plane; empty when the entry is not in that plane.
    virtual QString path(EntryId entry, Plane plane = Plane::Service) const = 0;

    // All properties of the entry (IORegistryEntryCreateCFProperties); nothing when they
    // cannot be read.
    virtual std::optional<QVariantMap> properties(EntryId entry) const = 0;
    // One property, invalid when absent.
    virtual QVariant property(EntryId entry, const QString &key) const = 0;
    // The first value of `key` found on the entry and then on its descendants (depth first,
    // kIORegistryIterateRecursively), or on its parents when `upward` is set.
    virtual QVariant searchProperty(EntryId entry, const QString &key, bool upward = false) const = 0;

    // Parent and children in the service plane; kNoEntry / empty when there are none.
    virtual EntryId parent(EntryId entry) const = 0;
    virtual QList<EntryId> children(EntryId entry) const = 0;

    // Calls `handler` on the thread of `context` (queued) with the services that newly match
    // (FirstMatch) or are gone (Terminated). `existing` receives, at the same moment, the
    // services that match already, as the iterator of a first-match registration does. The
    // registration lasts until removed or until `context` is destroyed.
    using Handler = std::function<void(const QList<EntryId> &services)>;
    virtual RegistryNotificationId addNotification(RegistryNotification type,
                                                   const Matching &matching, QObject *context,
                                                   Handler handler,
                                                   QList<EntryId> *existing = nullptr) = 0;
    virtual void removeNotification(RegistryNotificationId id) = 0;
};

Registry &registry();

} // namespace platform
