#pragma once
// What the USB port test decides, free of widgets: how many ports the model has, which port a
// device came in through, and what one look at the arrived devices makes of the ports counted so
// far.
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace UsbPortRules {

// The model's ports as the sign-in reply gives them ("USB_TYPEA", "USB_TYPEC"; a missing key reads
// as 0), and the number a run must see: their sum, one fewer when the program runs from a USB disk
// (that port is taken by the disk). `known` is false when the reply names neither count, or when
// either is not a whole number from 0 to 1000 (listed in `badCounts`, and read as 0): the exam
// cannot be judged then.
struct PortCount
{
    int typeA = 0;
    int typeC = 0;
    int toSee = 0;
    bool known = false;
    QStringList badCounts; // "USB_TYPEA = 2.7", as the reply gave it
    // There is at least one port to see.
    bool testable() const { return known && toSee > 0; }
};
PortCount portCount(const QVariantMap &macBookInfo, bool runsFromUsbDisk);

// The port of the machine a device is plugged into: its location id cut to the bus and the first
// tier ("0x14120000", a device behind a hub in port 1, gives "0x14100000"). A location that is not
// a hexadecimal number stands for itself.
QString rootPortOf(const QString &locationId);

// The ports counted in one run, and what each look at the arrived devices makes of them.
class Tally
{
public:
    enum class Outcome {
        nothing,       // no new port, none counted yet, or more ports than the model has
        anotherPort,   // a new port, and more are still to be seen
        allPortsSeen,  // the count now equals the ports to see: the exam passes
    };
    struct Look
    {
        Outcome outcome = Outcome::nothing;
        // Devices arrived but no new port: the same port used again.
        bool repeatWarning = false;
        QStringList newPorts;
    };

    void reset();
    // Counts the root port of every device record that is not built in and not yet counted.
    Look look(const QVariantList &deviceRecords, int portsToSee);
    const QStringList &countedPorts() const { return m_counted; }

private:
    QStringList m_counted;
    int m_repeatCount = 0;
};

} // namespace UsbPortRules
