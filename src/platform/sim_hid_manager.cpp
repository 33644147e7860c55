// The simulated Mac's HID manager. Open, scheduled managers that match the keyboards receive the
// keyboard's input values: those injected through the control interface and, with real input,
// those of the keys pressed on this desktop. A machine whose profile delivers no values (input
// monitoring not allowed) opens its managers but never calls them back.
#include "platform/hid_manager.h"
#include "platform/key_codes.h"
#include "platform/sim_machine.h"

#include <QPointer>

namespace platform {

namespace {

class SimHidManager;

// The managers alive, on the main thread only (the HID manager is a main-thread object).
QList<SimHidManager *> &managers()
{
    static QList<SimHidManager *> list;
    return list;
}

class SimHidManager : public HidManager
{
public:
    SimHidManager() { managers().append(this); }
    ~SimHidManager() override { managers().removeAll(this); }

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

    // The keyboard is matched by {page 1, usage 6} (keyboards) or {page 0, usage 0} (every device).
    bool receivesKeyboard() const
    {
        if (!m_open || !m_scheduled || !m_callback)
            return false;
        for (const HidDeviceMatch &m : m_matches)
            if ((m.usagePage == 1 && m.usage == 6) || (m.usagePage == 0 && m.usage == 0))
                return true;
        return false;
    }
    std::function<void(const HidValue &)> callback() const { return m_callback; }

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

KeyboardFacts keyboardFacts()
{
    return sim::Machine::instance().with([](sim::MachineState &s) { return s.keyboard; });
}

namespace sim {

int deliverHidValue(const HidValue &value)
{
    if (!keyboardFacts().hidDeliversValues)
        return 0;
    // A callback may close or destroy managers: collect the callbacks first.
    QList<std::function<void(const HidValue &)>> callbacks;
    for (SimHidManager *m : std::as_const(managers()))
        if (m->receivesKeyboard())
            callbacks.append(m->callback());
    for (const auto &callback : std::as_const(callbacks))
        callback(value);
    return int(callbacks.size());
}

void pressHidKey(int usage)
{
    deliverHidValue({HidUsage::keyboardPage, usage, 1});
    deliverHidValue({HidUsage::keyboardPage, usage, 0});
}

void setKeyboard(const KeyboardFacts &facts)
{
    Machine::instance().with([&](MachineState &s) { s.keyboard = facts; });
}

} // namespace sim

} // namespace platform
