#pragma once
// The decisions of the microphone-and-speaker test, free of widgets: which tone a reading counts
// for, the frequency windows, a channel's verdict, the order in which the three items are
// recorded, and where the side list moves after the test and after a Skip.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace MicrophoneSpeakerRules {

// The six tones whose windows the readings are checked against, one window per tone and channel.
inline constexpr std::array<int, 6> kWindowTones = {500, 1000, 2000, 5000, 8000, 12000};
inline constexpr int kMaxTones = 6;
inline constexpr float kLeftChannel = -1.0f;
inline constexpr float kRightChannel = 1.0f;

struct Window
{
    double minimum = 0;
    double maximum = 0;
};
using Windows = std::array<Window, 6>;

// The windows reaching `tolerance` Hz either side of each tone.
Windows windows(double tolerance);
// A reading lies in a window, bounds included.
bool inWindows(float frequency, const Windows &windows);

// The tone a reading counts for: the reading rounded to the nearest even number of hertz
// (so tone f takes the readings from f - 1 up to, not including, f + 1).
int toneOfReading(float reading);

// The tone a reading taken while `playingTone` plays is credited to: that tone when the reading
// counts for it, else none. Only the playing tone takes readings, so a reading of another tone
// (a harmonic, the f/2 the detector tends to, room noise) never makes up for a tone not heard.
std::optional<int> creditedTone(float reading, int playingTone);

// Adds each reading to the count of the tone it counts for; a reading that names no tone of the
// map adds nothing.
void countReadings(const QList<float> &readings, QMap<QString, int> &countsByTone);
// How a tone run judges a channel.
struct PassRules
{
    int hitsPerTone = 5;   // readings a tone needs to count as heard
    int passToneCount = 4; // heard tones a channel needs to pass
};

// A channel passes when at least `passToneCount` tones were each read at least `hitsPerTone` times.
bool channelPassed(const QMap<QString, int> &countsByTone, int hitsPerTone, int passToneCount);

enum class Item { Microphone, LeftSpeaker, RightSpeaker };
struct ItemState
{
    bool present = false; // in the run (has a side-list row)
    int mark = -1;        // its mark in the side list
};
struct Recording
{
    Item item;
    bool passed;
};
// What the end of a run records, in order: the passes (left speaker, right speaker, microphone;
// an item already marked passed is not recorded again), then the fails in the same order. The
// microphone passes when either channel passed.
QList<Recording> itemRecordings(const ItemState &microphone, const ItemState &left, const ItemState &right,
                                bool leftPassed, bool rightPassed);

// The side-list row to move to once the present items are decided: one item: its row + 2; two or
// three: the first row after the largest that lies below checkKeys.size() - 2 and is no separator
// (-3). Nothing when there is no such row or no item.
std::optional<int> rowAfterVerdict(const QList<int> &presentRows, const QList<int> &checkKeys);
// The row a Skip moves to: past the items' rows (-1, absent, counts as 999) and the separators
// between them; nothing when that row is not below checkKeys.size() - 2.
std::optional<int> rowAfterSkip(const QList<int> &itemRows, const QStringList &itemKeys,
                                const QStringList &allKeys, const QList<int> &checkKeys);

} // namespace MicrophoneSpeakerRules
