/*
 * Pure decisions of the microphone-and-speaker test, taking lists and maps and returning values.
 * The tone run uses the window and reading helpers, and the page uses the recording order and the
 * row moves.
 */
#include "exams/media/microphone_speaker_rules.h"

#include <algorithm>
#include <cmath>

namespace MicrophoneSpeakerRules {

// Example: tolerance 100 gives 400-600, 900-1100 and so on up to 11900-12100.
Windows windows(double tolerance)
{
    Windows w;
    for (std::size_t i = 0; i < kWindowTones.size(); ++i)
        w[i] = {kWindowTones[i] - tolerance, kWindowTones[i] + tolerance};
    return w;
}

bool inWindows(float frequency, const Windows &windows)
{
    const double f = frequency;
    return std::any_of(windows.begin(), windows.end(),
                       [f](const Window &w) { return w.minimum <= f && f <= w.maximum; });
}

int toneOfReading(float reading)
{
    // Example: 1000.9 gives floor(500.45 + 0.5) = 500, so the tone is 1000.
    return 2 * int(std::floor(double(reading) * 0.5 + 0.5));
}

// Readings for tones absent from the map are dropped, so only keys seeded by the caller ever grow.
void countReadings(const QList<float> &readings, QMap<QString, int> &countsByTone)
{
    for (const float v : readings) {
        const QString key = QString::number(toneOfReading(v));
        const auto it = countsByTone.find(key);
        if (it != countsByTone.end())
            ++it.value();
    }
}

bool channelPassed(const QMap<QString, int> &countsByTone, int hitsPerTone, int passToneCount)
{
    // Example with the defaults of 5 hits and 4 tones: counts {7,5,5,6,2,0} give four heard tones,
    // so the channel passes.
    const auto heard = std::count_if(countsByTone.begin(), countsByTone.end(),
                                     [&](int count) { return count >= hitsPerTone; });
    return heard >= passToneCount;
}

QList<Recording> itemRecordings(const ItemState &microphone, const ItemState &left, const ItemState &right,
                                bool leftPassed, bool rightPassed)
{
    const struct
    {
        Item item;
        const ItemState &state;
        bool passed;
    } items[] = {{Item::LeftSpeaker, left, leftPassed},
                 {Item::RightSpeaker, right, rightPassed},
                 {Item::Microphone, microphone, leftPassed || rightPassed}};
    // A present item already marked 1 is skipped here, but a failed item is always recorded.
    QList<Recording> out;
    for (const auto &i : items)
        if (i.state.present && i.passed && i.state.mark != 1)
            out.append({i.item, true});
    for (const auto &i : items)
        if (i.state.present && !i.passed)
            out.append({i.item, false});
    return out;
}

std::optional<int> creditedTone(float reading, int playingTone)
{
    return toneOfReading(reading) == playingTone ? std::optional<int>(playingTone) : std::nullopt;
}

std::optional<int> rowAfterVerdict(const QList<int> &presentRows, const QList<int> &checkKeys)
{
    if (presentRows.isEmpty())
        return std::nullopt;
    // A single present item moves two rows on, and this move is not checked against checkKeys.
    if (presentRows.size() == 1)
        return presentRows.first() + 2;
    const int largest = *std::max_element(presentRows.begin(), presentRows.end());
    // Example: rows {4,5,6} with 12 marks try rows 7 to 9 and take the first that is not -3.
    for (int row = largest + 1; row < checkKeys.size() - 2; ++row)
        if (checkKeys.at(row) != -3)
            return row;
    return std::nullopt;
}

std::optional<int> rowAfterSkip(const QList<int> &itemRows, const QStringList &itemKeys,
                                const QStringList &allKeys, const QList<int> &checkKeys)
{
    // When every item is absent the start is 999, so row 1000 is past any shorter list and the
    // result is nothing.
    int smallest = 999;
    for (const int row : itemRows)
        smallest = std::min(smallest, row == -1 ? 999 : row);
    int row = smallest + 1;
    while ((row < allKeys.size() && itemKeys.contains(allKeys.at(row)))
           || (row < checkKeys.size() && checkKeys.at(row) == -3))
        ++row;
    // The last two checkKeys rows are never a target.
    if (row >= checkKeys.size() - 2)
        return std::nullopt;
    return row;
}

} // namespace MicrophoneSpeakerRules
