#include "app/text_characters.h"

#include <unicode/ubrk.h>

#include <memory>

namespace TextCharacters {

namespace {

struct BreakIteratorClose
{
    void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorClose>;

// A character break iterator over `text`, which must outlive it; null when ICU cannot make one.
BreakIterator characterBreaks(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    BreakIterator iterator(ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()),
                                     int32_t(text.size()), &status));
    if (U_FAILURE(status))
        return nullptr;
    return iterator;
}

// Without ICU's rules (it could not set up its iterator): whole code points at least, so that no
// half of a surrogate pair is ever left.
qsizetype codePointFit(const QString &text, qsizetype units)
{
    qsizetype end = units;
    if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return end;
}

} // namespace

QList<qsizetype> ends(const QString &text)
{
    QList<qsizetype> out;
    if (text.isEmpty())
        return out;
    const BreakIterator iterator = characterBreaks(text);
    if (!iterator) {
        for (qsizetype i = 1; i <= text.size(); ++i)
            if (codePointFit(text, i) == i)
                out.append(i);
        return out;
    }
    for (int32_t end = ubrk_following(iterator.get(), 0); end != UBRK_DONE; end = ubrk_next(iterator.get()))
        out.append(end);
    return out;
}

qsizetype fittingLength(const QString &text, qsizetype units)
{
    if (units <= 0)
        return 0;
    if (units >= text.size())
        return text.size();
    const BreakIterator iterator = characterBreaks(text);
    if (!iterator)
        return codePointFit(text, units);
    // The first boundary after `units`, then the one before it: the last at or before `units`.
    // (ICU's "preceding" first moves an offset inside a surrogate pair to the pair's start, and so
    // would pass over a boundary right there.)
    if (ubrk_following(iterator.get(), int32_t(units)) == UBRK_DONE)
        return 0;
    const int32_t before = ubrk_previous(iterator.get());
    return before == UBRK_DONE ? 0 : before;
}

} // namespace TextCharacters
