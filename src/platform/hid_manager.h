#pragma once
// The HID manager: a client of the input devices that match a list of usage-page/usage pairs,
// with an input-value callback delivered on the main thread while the manager is open and
// scheduled. On a Mac, opening one on the keyboards makes the system ask for input monitoring.
#include "platform/io_return.h"

#include <QList>
#include <functional>
#include <memory>

namespace platform {

struct HidDeviceMatch
{
    int usagePage = 0; // "DeviceUsagePage"
    int usage = 0;     // "DeviceUsage"
};

struct HidValue
{
    int usagePage = 0;
    int usage = 0;
    qint64 integerValue = 0;
};

class HidManager
{
public:
    virtual ~HidManager() = default;
    virtual void setDeviceMatchingMultiple(const QList<HidDeviceMatch> &matches) = 0;
    virtual void registerInputValueCallback(std::function<void(const HidValue &value)> callback) = 0;
    virtual void scheduleWithMainRunLoop() = 0;
    virtual IoReturn open() = 0;
    virtual IoReturn close() = 0;
    virtual bool isOpen() const = 0;
};

// A new manager (the default allocator, no options).
std::unique_ptr<HidManager> createHidManager();

} // namespace platform
