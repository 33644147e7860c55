#pragma once
// The trade-in partner's visual exam result (the machine's exterior and accessories), fetched from
// the partner's API host and kept whole as AppDelegate's ExteriorResult. It is fetched when a
// trade-in begins and each time the exterior page is shown; the price summary and the result
// confirmation state what it holds, that it is on its way, or that it could not be fetched (never
// that the Mac came without a charger because nothing was asked). "ExteriorResultUpdated" is posted
// when a fetch ends.
#include <QString>

namespace ExteriorResultFetch {

enum class State {
    NotAsked, // no fetch since the program started or the last trade-in ended
    Fetching,
    Fetched,  // ExteriorResult holds the partner's reply
    Failed,   // the last fetch failed; ExteriorResult is empty
};

State state();
// Asks the partner for the result (the body {"order_id": -1}, whatever order the trade-in has); a
// fetch still under way is dropped.
void fetch();
// The trade-in is over: a fetch under way is dropped and the result forgotten.
void forget();

// The text of the price summary's exterior row when the result cannot be judged (fetching, or
// failed); empty when the result is there to be judged, or was never asked for.
QString summaryText();
// The same for the result confirmation's three exterior rows.
QString rowText();

} // namespace ExteriorResultFetch
