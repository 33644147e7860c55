/*
 * Simulates the platform registry over the shared simulated machine. Each call runs its work
 * inside Machine::instance().with, which hands a lambda the MachineState, and it reads the tree of
 * SimEntry records that starts at s.root. Tests can add strings to s.failures to make the master
 * port, matches and property reads fail. Reading an entry that conforms to IOPMPowerSource first
 * brings the battery up to date. Notifications are kept as registrations on the machine and are
 * dropped when their context object is destroyed.
 */
#include "platform/registry.h"
#include "platform/sim_machine.h"

#include <QCoreApplication>

namespace platform {
namespace {

using sim::Machine;
using sim::MachineState;
using sim::SimEntry;

// Returns a pointer into s.entries, or null for an unknown id. The pointer stays good only while
// the map is unchanged.
const SimEntry *find(const MachineState &s, EntryId id)
{
    const auto it = s.entries.constFind(id);
    return it == s.entries.cend() ? nullptr : &*it;
}

// An entry about to be read. The battery's charge moves with time, so reading a power source
// first brings it up to now; other entries leave the battery alone.
const SimEntry *findForReading(MachineState &s, EntryId id)
{
    const SimEntry *e = find(s, id);
    if (e && sim::conforms(s, e->className, QStringLiteral("IOPMPowerSource"))) {
        sim::advanceBattery(s);
        // Looked up again because advanceBattery gets the state to change, so the pointer taken
        // before the call is not relied on.
        e = find(s, id);
    }
    return e;
}

// Walks depth first and appends a parent before its children, so the list is in tree order.
// firstMatchingService takes the first entry of that order.
void collect(const MachineState &s, EntryId id, const Matching &m, QList<EntryId> &out)
{
    const SimEntry *e = find(s, id);
    if (!e)
        return;
    if (sim::matches(s, *e, m))
        out.append(id);
    for (EntryId child : e->children)
        collect(s, child, m, out);
}

// A read fails when the failures hold "registry.properties:" followed by either the entry's
// profileId or its name.
bool propertiesFail(const MachineState &s, const SimEntry &e)
{
    return s.failures.contains(QStringLiteral("registry.properties:") + e.profileId)
           || s.failures.contains(QStringLiteral("registry.properties:") + e.name);
}

// Checks the entry itself, then each child's whole subtree in turn. The first holder in that order
// wins, even when a shallower entry in a later branch also has the key.
QVariant searchDown(const MachineState &s, EntryId id, const QString &key)
{
    const SimEntry *e = find(s, id);
    if (!e)
        return {};
    if (e->properties.contains(key))
        return e->properties.value(key);
    for (EntryId child : e->children)
        if (const QVariant v = searchDown(s, child, key); v.isValid())
            return v;
    return {};
}

class SimRegistry final : public Registry
{
public:
    IoReturn masterPort(quint32 &port) const override
    {
        return Machine::instance().with([&](MachineState &s) {
            if (s.failures.contains(QStringLiteral("registry.masterPort"))) {
                // A failed lookup still sets the port, to 0, so the caller never keeps a stale
                // value.
                port = 0;
                return kIoReturnError;
            }
            port = 0x0b03; // any non-zero name
            return kIoReturnSuccess;
        });
    }

    IoReturn matchingServices(const Matching &m, QList<EntryId> &services) const override
    {
        // Cleared before the lock is taken, so a failing match leaves the list empty.
        services.clear();
        return Machine::instance().with([&](MachineState &s) {
            const QString prefix = QStringLiteral("registry.match:");
            // Only criteria that are set are checked. An empty class name or name never tests
            // "registry.match:" on its own.
            if ((!m.className.isEmpty() && s.failures.contains(prefix + m.className))
                || (!m.name.isEmpty() && s.failures.contains(prefix + m.name)))
                return kIoReturnNoResources;
            collect(s, s.root, m, services);
            return kIoReturnSuccess;
        });
    }

    EntryId firstMatchingService(const Matching &m) const override
    {
        QList<EntryId> all;
        // Builds the whole match list and takes its head. Both a failed match and an empty one
        // give kNoEntry.
        if (matchingServices(m, all) != kIoReturnSuccess || all.isEmpty())
            return kNoEntry;
        return all.first();
    }

    EntryId rootEntry() const override
    {
        return Machine::instance().with([](MachineState &s) { return s.root; });
    }

    EntryId entryFromPath(const QString &path) const override
    {
        return Machine::instance().with([&](MachineState &s) -> EntryId {
            // A path without a colon counts as an IOService path. IODeviceTree paths must equal a
            // live entry's deviceTreePath exactly, and any other plane gives kNoEntry.
            const int colon = path.indexOf(QLatin1Char(':'));
            const QString plane = colon < 0 ? QStringLiteral("IOService") : path.left(colon);
            const QString rest = colon < 0 ? path : path.mid(colon + 1);
            if (plane == QLatin1String("IODeviceTree")) {
                for (const SimEntry &e : std::as_const(s.entries))
                    if (!e.terminated && e.deviceTreePath == rest)
                        return e.id;
                return kNoEntry;
            }
            if (plane != QLatin1String("IOService"))
                return kNoEntry;
            EntryId at = s.root;
            // Walks down from the root one component at a time. A child matches by its full name
            // or by the part before '@', so "foo" finds a child named "foo@1". An empty rest
            // returns the root.
            for (const QString &part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                EntryId next = kNoEntry;
                for (EntryId child : s.entries.value(at).children) {
                    const QString &name = s.entries.value(child).name;
                    if (name == part || name.section(QLatin1Char('@'), 0, 0) == part) {
                        next = child;
                        break;
                    }
                }
                if (next == kNoEntry)
                    return kNoEntry;
                at = next;
            }
            return at;
        });
    }

    QString name(EntryId id) const override
    {
        return Machine::instance().with([&](MachineState &s) {
            const SimEntry *e = find(s, id);
            return e ? e->name : QString();
        });
    }

    QString className(EntryId id) const override
    {
        return Machine::instance().with([&](MachineState &s) {
            const SimEntry *e = find(s, id);
            return e ? e->className : QString();
        });
    }

    bool conformsTo(EntryId id, const QString &cls) const override
    {
        return Machine::instance().with([&](MachineState &s) {
            const SimEntry *e = find(s, id);
            return e && sim::conforms(s, e->className, cls);
        });
    }

    QString path(EntryId id, Plane plane) const override
    {
        return Machine::instance().with([&](MachineState &s) -> QString {
            const SimEntry *e = find(s, id);
            // Terminated entries have no path in either plane.
            if (!e || e->terminated)
                return {};
            if (plane == Plane::DeviceTree)
                return e->deviceTreePath.isEmpty() ? QString()
                                                   : QStringLiteral("IODeviceTree:") + e->deviceTreePath;
            QStringList names;
            // Collects names up to the root, leaving the root out, and stops early at a missing
            // parent. The root itself therefore gives "IOService:/".
            for (const SimEntry *at = e; at && at->id != s.root; at = find(s, at->parent))
                names.prepend(at->name);
            return QStringLiteral("IOService:/") + names.join(QLatin1Char('/'));
        });
    }

    std::optional<QVariantMap> properties(EntryId id) const override
    {
        return Machine::instance().with([&](MachineState &s) -> std::optional<QVariantMap> {
            const SimEntry *e = findForReading(s, id);
            // nullopt marks a missing entry or a failing read, which is distinct from an entry
            // with an empty map.
            if (!e || propertiesFail(s, *e))
                return std::nullopt;
            return e->properties;
        });
    }

    QVariant property(EntryId id, const QString &key) const override
    {
        return Machine::instance().with([&](MachineState &s) {
            const SimEntry *e = findForReading(s, id);
            // An invalid QVariant stands alike for a missing entry, a failing read and an absent
            // key.
            return e && !propertiesFail(s, *e) ? e->properties.value(key) : QVariant();
        });
    }

    QVariant searchProperty(EntryId id, const QString &key, bool upward) const override
    {
        return Machine::instance().with([&](MachineState &s) -> QVariant {
            // Neither direction checks the property-read failures or advances the battery. Upward,
            // the entry and then its ancestors are tried until a parent id is unknown.
            if (!upward)
                return searchDown(s, id, key);
            for (const SimEntry *e = find(s, id); e; e = find(s, e->parent))
                if (e->properties.contains(key))
                    return e->properties.value(key);
            return {};
        });
    }

    EntryId parent(EntryId id) const override
    {
        return Machine::instance().with([&](MachineState &s) {
            const SimEntry *e = find(s, id);
            // A terminated entry reports neither parent nor children.
            return e && !e->terminated ? e->parent : kNoEntry;
        });
    }

    QList<EntryId> children(EntryId id) const override
    {
        return Machine::instance().with([&](MachineState &s) {
            const SimEntry *e = find(s, id);
            return e && !e->terminated ? e->children : QList<EntryId>();
        });
    }

    RegistryNotificationId addNotification(RegistryNotification type, const Matching &m,
                                           QObject *context, Handler handler,
                                           QList<EntryId> *existing) override
    {
        Machine &machine = Machine::instance();
        return machine.with([&](MachineState &s) {
            sim::Registration r;
            // Ids come from the machine's counter, so they are unique across all registrations.
            r.id = machine.nextRegistration++;
            r.type = type;
            r.matching = m;
            // Without a context, the application object stands in, so the destroyed connection
            // below always has a sender.
            r.context = context ? context : QCoreApplication::instance();
            r.handler = std::move(handler);
            // The flag is shared by every copy of this registration. removeNotification clears it,
            // so anything still holding a copy can tell the registration is gone.
            r.alive = std::make_shared<std::atomic<bool>>(true);
            machine.registrations.append(r);
            // Dropped when the context is destroyed (on its thread, under the machine's lock),
            // so that no thread posts to it afterwards.
            QObject::connect(r.context.data(), &QObject::destroyed,
                             [id = r.id] { registry().removeNotification(id); });
            if (existing) {
                existing->clear();
                // Only FirstMatch fills the list with the entries that match now; other types get
                // it empty.
                if (type == RegistryNotification::FirstMatch)
                    collect(s, s.root, m, *existing);
            }
            return r.id;
        });
    }

    void removeNotification(RegistryNotificationId id) override
    {
        Machine &machine = Machine::instance();
        machine.with([&](MachineState &) {
            // Removes the first registration with this id. An unknown id, such as one already
            // removed, changes nothing.
            for (qsizetype i = 0; i < machine.registrations.size(); ++i) {
                if (machine.registrations[i].id == id) {
                    *machine.registrations[i].alive = false;
                    machine.registrations.removeAt(i);
                    return;
                }
            }
        });
    }
};

} // namespace

Registry &registry()
{
    // A function-local static, built on the first call and shared by every caller.
    static SimRegistry instance;
    return instance;
}

} // namespace platform
