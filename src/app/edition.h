#pragma once
// Which edition the program runs as. The edition and mode flags stay fixed in code; the edition
// only picks which of the fixed sets launch applies. One setting chooses it, the environment
// variable TESSIV_EDITION:
//   (unset, empty) or "standard"  this edition: no trade-in flow, no factory exams
//   "partner-brk"                 a partner edition with the Brisko (BRK) cosmetics questionnaire
//                                 ahead of the exams
//   "partner-tavlo"               a partner edition with the Tavlo condition questionnaire in the
//                                 result page's place
//   "factory"                     this edition in factory mode: the run keeps the factory exams
// Both partner editions open the run with the exterior page and keep the main window's trade-in
// controls (the Recycle button, Sell and Evaluate) and the trade-in pages.
#include "app/run_order.h"

#include <QString>

#include <optional>

enum class Edition { standard, partnerBrk, partnerTavlo, factory };

namespace Editions {

inline constexpr const char *kSettingName = "TESSIV_EDITION";

// The edition a setting's value names (surrounding blanks and case ignored; empty is the standard
// edition); nothing for a value that names none.
std::optional<Edition> fromName(const QString &value);
// The flags launch applies for an edition.
EditionFlags flagsOf(Edition edition);
// Whether the edition keeps the trade-in flow reachable.
bool isPartner(Edition edition);

} // namespace Editions
