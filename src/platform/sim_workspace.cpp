// The simulated Mac's workspace: every address the program asks it to open is recorded, and
// nothing is opened on this desktop.
#include "platform/sim_control.h"
#include "platform/sim_machine.h"
#include "platform/workspace.h"

namespace platform {

bool openURL(const QString &url)
{
    sim::onMachine([&](sim::MachineState &s) { s.openedUrls.append(url); });
    return true;
}

namespace sim {

QStringList openedUrls()
{
    return onMachine([](MachineState &s) { return s.openedUrls; });
}

} // namespace sim
} // namespace platform
