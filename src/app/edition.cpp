/*
 * Turns the TESSIV_EDITION setting's text into an Edition and each Edition into the mode flags
 * launch applies. fromName parses the text, flagsOf maps an edition to its fixed flag set, and
 * isPartner groups the two partner editions.
 */
#include "app/edition.h"

namespace Editions {

std::optional<Edition> fromName(const QString &value)
{
    // Trimming and lowering first lets " Partner-BRK " match "partner-brk", and a blank value
    // counts as the standard edition.
    const QString name = value.trimmed().toLower();
    if (name.isEmpty() || name == QLatin1String("standard"))
        return Edition::standard;
    if (name == QLatin1String("partner-brk"))
        return Edition::partnerBrk;
    if (name == QLatin1String("partner-tavlo"))
        return Edition::partnerTavlo;
    if (name == QLatin1String("factory"))
        return Edition::factory;
    // Any other text yields nothing, so the caller decides what an unknown edition means.
    return std::nullopt;
}

EditionFlags flagsOf(Edition edition)
{
    EditionFlags flags; // this edition: all off but noRecycleMode
    switch (edition) {
    case Edition::standard:
        break;
    case Edition::partnerBrk:
        // Both partner editions switch noRecycleMode off and then set their own version flag.
        flags.noRecycleMode = false;
        flags.briskoVersion = true;
        break;
    case Edition::partnerTavlo:
        flags.noRecycleMode = false;
        flags.tavloVersion = true;
        break;
    case Edition::factory:
        flags.factoryMode = true;
        break;
    }
    return flags;
}

bool isPartner(Edition edition)
{
    return edition == Edition::partnerBrk || edition == Edition::partnerTavlo;
}

} // namespace Editions
