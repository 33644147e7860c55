/*
 * Reads one flag from the delegate's MacBookInfoDict and compares it as a number; with no delegate
 * both functions return false.
 */
#include "exams/number_value.h"

#include "app/app_delegate.h"

namespace ModelCapabilities {

bool has(const char *flag)
{
    const AppDelegate *delegate = AppDelegate::shared();
    return delegate && NumberValue::equals(delegate->MacBookInfoDict().value(QLatin1String(flag)), 1.0);
}

bool lacks(const char *flag)
{
    const AppDelegate *delegate = AppDelegate::shared();
    return delegate && NumberValue::equals(delegate->MacBookInfoDict().value(QLatin1String(flag)), 0.0);
}

} // namespace ModelCapabilities
