#pragma once
// Texts counted and cut in characters as a reader sees them (extended grapheme clusters): a
// surrogate pair, a letter with its marks, an Indic or Myanmar syllable's marks, an emoji sequence
// joined by ZWJ, a flag, a keycap are each one character, whatever script stands before them.
//
// The boundaries come from ICU's character break rules. Qt's own grapheme finder is not used: for
// Thai, Indic and Myanmar text its script rules count every UTF-16 unit of what follows them in the
// same run (an emoji, a combining mark) as a character of its own, so a cut there can leave half of
// a surrogate pair.
#include <QList>
#include <QString>

namespace TextCharacters {

// Where each character of `text` ends, in UTF-16 units, in order (the last is text.size()).
QList<qsizetype> ends(const QString &text);

// The length of the longest beginning of `text` that holds at most `units` UTF-16 units and ends
// between two whole characters (0 when even the first character is longer; text.size() when all
// of it fits).
qsizetype fittingLength(const QString &text, qsizetype units);

} // namespace TextCharacters
