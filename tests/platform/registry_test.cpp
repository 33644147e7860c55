// Registry matching, paths, properties, injected failures and notifications.
#include "machine_fixture.h"

#include "platform/registry.h"

#include <QCoreApplication>

using namespace platform;

namespace {
// Looks up each id's registry name, keeping the order of the ids, so a match result can be
// compared with an expected list of names; an empty list gives an empty list.
QStringList names(const QList<EntryId> &ids)
{
    QStringList out;
    for (EntryId id : ids)
        out.append(registry().name(id));
    return out;
}

// Wraps matchingServices so a call that does not return success fails the test without stopping
// it, and the ids filled so far are still returned for the next check.
QList<EntryId> matching(const Matching &m)
{
    QList<EntryId> ids;
    EXPECT_EQ(registry().matchingServices(m, ids), kIoReturnSuccess);
    return ids;
}
} // namespace

TEST_F(SimulatedMac, MatchingFollowsSuperclassesNamesAndProperties)
{
    // A concrete class is found through its superclass chain.
    EXPECT_EQ(names(matching(Matching::ofClass(QStringLiteral("IOPMPowerSource")))),
              QStringList{QStringLiteral("AppleSmartBattery")});
    // The host controller is found by its own class as well as through a superclass chain, and
    // exactly one entry matches it.
    EXPECT_EQ(matching(Matching::ofClass(QStringLiteral("AppleUSBHostController"))).size(), 1);
    // "IOUSBDevice" matches the devices of the USB host stack, in registry order.
    const QStringList usb = names(matching(Matching::ofClass(QStringLiteral("IOUSBDevice"))));
    EXPECT_EQ(usb.size(), 6);
    EXPECT_TRUE(usb.contains(QStringLiteral("Apple Internal Keyboard / Trackpad")));
    // By name, as storage controllers are looked up.
    EXPECT_EQ(matching(Matching::ofName(QStringLiteral("AppleANS2Controller"))).size(), 1);
    // A name that no entry carries gives an empty result rather than an error.
    EXPECT_TRUE(matching(Matching::ofName(QStringLiteral("AppleANS3NVMeController"))).isEmpty());
    // Class plus a property, as the SMART probes match.
    Matching smart = Matching::ofClass(QStringLiteral("IOBlockStorageDevice"));
    smart.properties.insert(QStringLiteral("NVMe SMART Capable"), true);
    EXPECT_EQ(names(matching(smart)), QStringList{QStringLiteral("IONVMeBlockStorageDevice")});
    // insert replaces the value under the same key, so the match now asks for false; the entry
    // whose value is true then drops out, which shows that a property's value must be equal, not
    // merely present.
    smart.properties.insert(QStringLiteral("NVMe SMART Capable"), false);
    EXPECT_TRUE(matching(smart).isEmpty());

    // Switching the profile changes what later look-ups see, so the same class now finds the AHCI
    // device by a different property key.
    use(QStringLiteral("imac-intel"));
    Matching ata = Matching::ofClass(QStringLiteral("IOBlockStorageDevice"));
    ata.properties.insert(QStringLiteral("SMART Capable"), true);
    EXPECT_EQ(names(matching(ata)), QStringList{QStringLiteral("IOAHCIBlockStorageDevice")});
    // This machine has no battery, so the power-source class matches nothing.
    EXPECT_TRUE(matching(Matching::ofClass(QStringLiteral("IOPMPowerSource"))).isEmpty());
}

TEST_F(SimulatedMac, WalksTreesAndPaths)
{
    const EntryId device = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IONVMeBlockStorageDevice")));
    // device -> IOBlockStorageDriver -> IOMedia, as the BSD name reader walks it
    const QList<EntryId> drivers = registry().children(device);
    ASSERT_EQ(drivers.size(), 1);
    EXPECT_TRUE(registry().conformsTo(drivers[0], QStringLiteral("IOBlockStorageDriver")));
    // value(0) instead of [0] keeps an empty child list from indexing out of range.
    const EntryId media = registry().children(drivers[0]).value(0);
    EXPECT_TRUE(registry().conformsTo(media, QStringLiteral("IOMedia")));
    EXPECT_TRUE(registry().conformsTo(media, QStringLiteral("IOService")));
    EXPECT_FALSE(registry().conformsTo(media, QStringLiteral("IOBlockStorageDriver")));
    EXPECT_EQ(registry().property(media, QStringLiteral("BSD Name")), QStringLiteral("disk0"));
    // The first "BSD Name" below the controller's child; the partitions come later.
    const EntryId controller = registry().parent(device);
    EXPECT_EQ(registry().searchProperty(device, QStringLiteral("BSD Name")), QStringLiteral("disk0"));
    // A property found nowhere in the search gives an invalid QVariant.
    EXPECT_FALSE(registry().searchProperty(controller, QStringLiteral("IOMACAddress")).isValid());
    // With the third argument true, the search from the media reaches "NVMe SMART Capable", which
    // the matching test above found on the block storage device two levels up.
    EXPECT_EQ(registry().searchProperty(media, QStringLiteral("NVMe SMART Capable"), true), true);

    // Paths in both planes lead back to their entries.
    const QString path = registry().path(media);
    EXPECT_TRUE(path.startsWith(QLatin1String("IOService:/J680AP/")) || path.startsWith(QLatin1String("IOService:/")));
    EXPECT_TRUE(path.endsWith(QLatin1String("/APPLE SSD AP0512M Media"))) << path.toStdString();
    // A path produced by path() must resolve back to the same entry.
    EXPECT_EQ(registry().entryFromPath(path), media);
    const EntryId memory = registry().entryFromPath(QStringLiteral("IODeviceTree:/memory"));
    // The plane argument chooses the device-tree form of the path, which is the same as the text
    // it was looked up with.
    EXPECT_EQ(registry().path(memory, Plane::DeviceTree), QStringLiteral("IODeviceTree:/memory"));
    // An unknown path gives kNoEntry.
    EXPECT_EQ(registry().entryFromPath(QStringLiteral("IODeviceTree:/nothing")), kNoEntry);
    // The root is the only entry with no parent.
    EXPECT_EQ(registry().parent(registry().rootEntry()), kNoEntry);
}

TEST_F(SimulatedMac, PropertyTreesKeepTheirTypes)
{
    const EntryId display = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IODisplayConnect")));
    const auto props = registry().properties(display);
    ASSERT_TRUE(props);
    // Integers keep their 64-bit type, nested dictionaries become QVariantMap, and data values
    // become QByteArray, as the lines below check.
    EXPECT_EQ(props->value(QStringLiteral("DisplayVendorID")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(props->value(QStringLiteral("DisplayProductName")).toMap().value(QStringLiteral("en_US")),
              QStringLiteral("Color LCD"));
    const QVariantList scales = props->value(QStringLiteral("scale-resolutions")).toList();
    ASSERT_FALSE(scales.isEmpty());
    EXPECT_EQ(scales[0].typeId(), QMetaType::QByteArray);
    EXPECT_EQ(scales[0].toByteArray().left(8).toHex(), QByteArray("00000b4000000708")); // 2880 x 1800

    const EntryId gpu = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IOPCIDevice")));
    // The model is stored as raw data that includes its trailing NUL, so the expected array is
    // given an explicit length of 16.
    EXPECT_EQ(registry().property(gpu, QStringLiteral("model")).toByteArray(), QByteArray("Radeon Pro 555X\0", 16));
}

TEST_F(SimulatedMac, InjectedLookupFailures)
{
    QList<EntryId> ids;
    // The failure key names both the operation and the class, so only a match for that class is
    // refused.
    sim::injectFailure(QStringLiteral("registry.match:AppleHSSPIController"));
    EXPECT_NE(registry().matchingServices(Matching::ofClass(QStringLiteral("AppleHSSPIController")), ids), kIoReturnSuccess);
    // A failed match leaves the output list empty, and firstMatchingService then gives kNoEntry.
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(registry().firstMatchingService(Matching::ofClass(QStringLiteral("AppleHSSPIController"))), kNoEntry);
    // Only that look-up fails.
    EXPECT_EQ(registry().matchingServices(Matching::ofClass(QStringLiteral("IOMedia")), ids), kIoReturnSuccess);

    sim::injectFailure(QStringLiteral("registry.properties:battery"));
    // The failure key uses the simulator's own id for the entry, and entryById turns that id into
    // the registry's EntryId.
    const EntryId battery = sim::entryById(QStringLiteral("battery"));
    EXPECT_FALSE(registry().properties(battery));
    // property() fails along with properties() when the properties cannot be read.
    EXPECT_FALSE(registry().property(battery, QStringLiteral("CycleCount")).isValid());

    quint32 port = 0;
    EXPECT_EQ(registry().masterPort(port), kIoReturnSuccess);
    sim::injectFailure(QStringLiteral("registry.masterPort"));
    EXPECT_NE(registry().masterPort(port), kIoReturnSuccess);

    // reset clears every injected failure; the entry ids read before it still name the same
    // entries.
    sim::reset();
    EXPECT_TRUE(registry().properties(battery));
    EXPECT_TRUE(registry().property(battery, QStringLiteral("CycleCount")).isValid());
    EXPECT_EQ(registry().matchingServices(Matching::ofClass(QStringLiteral("AppleHSSPIController")), ids), kIoReturnSuccess);
    EXPECT_EQ(ids.size(), 1);
}

TEST_F(SimulatedMac, NotificationsArriveQueuedOnTheContextThread)
{
    QObject context;
    QList<EntryId> existing;
    QList<QList<EntryId>> attached, gone;
    // Passing &existing fills that list at once with the entries that already match, and later
    // arrivals come through the callback.
    registry().addNotification(RegistryNotification::FirstMatch, Matching::ofClass(QStringLiteral("IOUSBDevice")),
                               &context, [&](const QList<EntryId> &ids) { attached.append(ids); }, &existing);
    const auto terminated = registry().addNotification(
        RegistryNotification::Terminated, Matching::ofClass(QStringLiteral("IOUSBDevice")), &context,
        [&](const QList<EntryId> &ids) { gone.append(ids); });
    // Six existing entries, the same count as the USB match in the first test.
    EXPECT_EQ(existing.size(), 6);

    const EntryId stick = sim::attachUsbDevice({QStringLiteral("Kingston DataTraveler"), 0x0951, 0x1666, 3, false});
    ASSERT_NE(stick, kNoEntry);
    EXPECT_TRUE(attached.isEmpty()); // never inside the control call
    // Callbacks are queued to the context's thread, so they run only when its events are
    // processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(attached.size(), 1);
    EXPECT_EQ(attached[0], QList<EntryId>{stick});
    EXPECT_EQ(registry().property(stick, QStringLiteral("idProduct")).toLongLong(), 0x1666);
    EXPECT_TRUE(matching(Matching::ofClass(QStringLiteral("IOUSBDevice"))).contains(stick));

    // A non-USB entry does not reach the USB registrations.
    sim::attachEntry(kNoEntry, QStringLiteral("IOMedia"), QStringLiteral("disk9"), {});
    QCoreApplication::processEvents();
    EXPECT_EQ(attached.size(), 1);

    ASSERT_TRUE(sim::removeEntry(stick));
    QCoreApplication::processEvents();
    ASSERT_EQ(gone.size(), 1);
    EXPECT_EQ(gone[0], QList<EntryId>{stick});
    // A removed entry's name can still be read, although matching no longer finds it.
    EXPECT_EQ(registry().name(stick), QStringLiteral("Kingston DataTraveler")); // still readable
    EXPECT_FALSE(matching(Matching::ofClass(QStringLiteral("IOUSBDevice"))).contains(stick));
    // A second removal of the same entry reports failure.
    EXPECT_FALSE(sim::removeEntry(stick));

    // A removed registration hears nothing, even of a change queued before its removal.
    sim::attachUsbDevice({QStringLiteral("Second"), 1, 2, 4, false});
    const EntryId again = sim::attachUsbDevice({QStringLiteral("Third"), 1, 3, 4, false});
    // The Terminated registration is removed before the queued events are processed: "Third"'s
    // removal never reaches it, while both arrivals still reach the FirstMatch registration, which
    // makes attached three.
    registry().removeNotification(terminated);
    sim::removeEntry(again);
    QCoreApplication::processEvents();
    EXPECT_EQ(gone.size(), 1);
    EXPECT_EQ(attached.size(), 3);
}

TEST_F(SimulatedMac, NotificationsEndWithTheirContext)
{
    int calls = 0;
    {
        // The context is destroyed before any events are processed, so the arrival queued for its
        // registration is dropped and the callback never runs.
        QObject context;
        registry().addNotification(RegistryNotification::FirstMatch, Matching::ofClass(QStringLiteral("IOUSBDevice")),
                                   &context, [&](const QList<EntryId> &) { ++calls; });
        sim::attachUsbDevice({QStringLiteral("Queued then dropped"), 1, 2, 4, false});
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}
