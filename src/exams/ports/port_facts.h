#pragma once
// The model facts the exam service sends with the sign-in ("SD_CARD", "HDMI": how many of a port
// the model has), as the port screens read them.
#include <QString>
#include <QVariant>

namespace PortFacts {

// Whether a value is that number (a text holding it is not).
bool equalsNumber(const QVariant &value, qlonglong number);
// The model facts say the model has none of that port: the entry is the number 0. A missing entry
// counts as a model that has the port.
bool modelLacksPort(const QString &key);

} // namespace PortFacts
