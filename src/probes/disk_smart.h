#pragma once
// SMART health of the internal disks, from the SMART plug-ins of ATA and NVMe block storage
// devices: one {BSD name: status text} entry per disk ("No Error" when healthy).
#include "platform/registry.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

// The ATA self-test status text of a SMART data page (upper four bits of byte 363).
QString ataSelfTestStatusText(const QByteArray &page);
// The NVMe verdict of a SMART data page: "No Error" for a critical-warning byte (byte 0) of 0,
// else "Error 0x%02x".
QString nvmeStatusText(const QByteArray &page);

// The BSD name of the medium below a block storage device (device -> IOBlockStorageDriver ->
// IOMedia); "disk[??]" when a step is missing.
QString getDiskBSDName(platform::EntryId device);

class GetSMART
{
public:
    // Each appends one entry per disk whose SMART data could be read to `DiskSMART` of the
    // application state, and returns the entries it appended.
    QVariantList GetSMARTstatus();     // ATA disks
    QVariantList GetNVMESMARTstatus(); // NVMe disks
};
