// The simulated Mac's HID manager: it keeps its matching and callback and opens and closes; no
// input values arrive from the simulation through it.
#include "platform/hid_manager.h"

namespace platform {

namespace {

class SimHidManager : public HidManager
{
public:
    void setDeviceMatchingMultiple(const QList<HidDeviceMatch> &matches) override { m_matches = matches; }
    void registerInputValueCallback(std::function<void(const HidValue &)> callback) override
    {
        m_callback = std::move(callback);
    }
    void scheduleWithMainRunLoop() override { m_scheduled = true; }
    IoReturn open() override
    {
        m_open = true;
        return kIoReturnSuccess;
    }
    IoReturn close() override
    {
        if (!m_open)
            return kIoReturnNotOpen;
        m_open = false;
        return kIoReturnSuccess;
    }
    bool isOpen() const override { return m_open; }

private:
    QList<HidDeviceMatch> m_matches;
    std::function<void(const HidValue &)> m_callback;
    bool m_scheduled = false;
    bool m_open = false;
};

} // namespace

std::unique_ptr<HidManager> createHidManager()
{
    return std::make_unique<SimHidManager>();
}

} // namespace platform
