/*
 * Tells from the app delegate's model facts whether a port count is the number zero. No delegate,
 * a missing entry or a text value all count as the port being present.
 */
#include "exams/ports/port_facts.h"

#include "app/app_delegate.h"

namespace PortFacts {

// Every numeric type is compared as a double, so the int 0, the unsigned 0 and 0.0 all match 0.
// Any other type, including text and an invalid variant, never matches.
bool equalsNumber(const QVariant &value, qlonglong number)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return value.toDouble() == double(number);
    default: return false;
    }
}

bool modelLacksPort(const QString &key)
{
    const AppDelegate *delegate = AppDelegate::shared();
    return delegate && equalsNumber(delegate->MacBookInfoDict().value(key), 0);
}

} // namespace PortFacts
