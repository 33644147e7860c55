#pragma once
// The SMART plug-ins of block storage devices: a 512-byte SMART data page read from an ATA
// (IOBlockStorageDevice) or NVMe (IONVMeBlockStorageDevice) registry entry.
#include "platform/io_return.h"
#include "platform/registry.h"

#include <QByteArray>

namespace platform {

enum class SmartKind { Ata, Nvme };

class StorageSmart
{
public:
    virtual ~StorageSmart() = default;
    // Creates the device's plug-in of that kind, queries its interface and reads the SMART data
    // into `page` (512 bytes). A device without such a plug-in, or one whose plug-in fails,
    // answers its code and leaves `page` empty.
    virtual IoReturn readSmartData(EntryId device, SmartKind kind, QByteArray &page) const = 0;
};

StorageSmart &storageSmart();

} // namespace platform
