#include "platform/host.h"
#include "platform/sim_control.h"

#include <QMutex>

namespace platform {
namespace {
class SimHost final : public Host
{
public:
    QStringList preferredLanguages() const override
    {
        QMutexLocker lock(&mutex);
        return languages;
    }
    mutable QMutex mutex;
    QStringList languages{QStringLiteral("en-US")};
};
SimHost &simHost()
{
    static SimHost instance;
    return instance;
}
} // namespace

Host &host() { return simHost(); }

namespace sim {
void setPreferredLanguages(const QStringList &languages)
{
    QMutexLocker lock(&simHost().mutex);
    simHost().languages = languages;
}
} // namespace sim
} // namespace platform
