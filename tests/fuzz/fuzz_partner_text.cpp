// The partner's own words as the alerts show them, and the cut between whole characters under
// them: any text (UTF-8, or raw UTF-16 units with lone surrogates) cut at any length.
#include "app/text_characters.h"
#include "fuzz_input.h"
#include "tradein/partner_request.h"

namespace {

// Characters that always join the one before them (a low surrogate after its high one, a
// combining or enclosing mark, ZWJ and ZWNJ, an emoji skin tone), unless that one is a control
// or a format character, after which every text breaks.
bool joinsThePrevious(const QString &text, qsizetype at)
{
    const QChar before = text.at(at - 1);
    const QChar after = text.at(at);
    if (before.isHighSurrogate() && after.isLowSurrogate())
        return true;
    if (before.isSurrogate() || after.isSurrogate())
        return false; // a pair's start, or a unit without its partner
    const char32_t previous = before.unicode();
    const QChar::Category previousKind = QChar::category(previous);
    if (previousKind == QChar::Other_Control || previousKind == QChar::Separator_Line
        || previousKind == QChar::Separator_Paragraph || (previousKind == QChar::Other_Format && previous != 0x200D))
        return false;
    const char32_t next = after.unicode();
    const QChar::Category kind = QChar::category(next);
    return kind == QChar::Mark_NonSpacing || kind == QChar::Mark_Enclosing || next == 0x200C || next == 0x200D;
}

// A pair's high surrogate first, then its low: whether `at` falls before an emoji skin tone
// (U+1F3FB..U+1F3FF) that follows a character of its own.
bool beforeASkinTone(const QString &text, qsizetype at)
{
    if (at + 1 >= text.size() || !text.at(at).isHighSurrogate() || !text.at(at + 1).isLowSurrogate())
        return false;
    const char32_t code = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    if (code < 0x1F3FB || code > 0x1F3FF)
        return false;
    // After a pictograph that is a pair (the usual case) the tone belongs to it.
    return at >= 2 && text.at(at - 2).isHighSurrogate() && text.at(at - 1).isLowSurrogate();
}

bool splitsACharacter(const QString &text, qsizetype at)
{
    return at > 0 && at < text.size() && (joinsThePrevious(text, at) || beforeASkinTone(text, at));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    // Up to 510 units: cuts before, inside and past the texts a seed holds.
    const qsizetype units = qsizetype(input.byte()) + input.byte();
    QString text;
    if (which & 1) {
        const QByteArray raw = input.rest();
        text = QString(reinterpret_cast<const QChar *>(raw.constData()), raw.size() / 2);
    } else {
        text = input.restAsText();
    }

    const qsizetype fitting = TextCharacters::fittingLength(text, units);
    if (fitting < 0 || fitting > units || fitting > text.size() || (text.size() <= units && fitting != text.size()))
        __builtin_trap();
    if (splitsACharacter(text, fitting))
        __builtin_trap();
    const QList<qsizetype> ends = TextCharacters::ends(text);
    qsizetype last = 0;
    for (const qsizetype end : ends) {
        if (end <= last || splitsACharacter(text, end))
            __builtin_trap();
        last = end;
    }
    if (last != text.size() || (fitting > 0 && !ends.contains(fitting)))
        __builtin_trap();

    // The partner's words: one isolated line without controls, at most the longest a message is.
    const QString shown = PartnerRequest::partnerText(text);
    if (shown.isEmpty())
        return 0;
    if (shown.size() > PartnerRequest::kMaxMessageLength + 2 || shown.front() != QChar(0x2068)
        || shown.back() != QChar(0x2069))
        __builtin_trap();
    const QString words = shown.mid(1, shown.size() - 2);
    for (const QChar c : words) {
        if ((c.unicode() >= 0x2066 && c.unicode() <= 0x2069) || c.category() == QChar::Other_Control
            || (c.isSpace() && c != u' '))
            __builtin_trap();
    }
    // A cut text ends with its ellipsis after a whole pair (a text from UTF-8 has no lone halves).
    if (!(which & 1) && words.endsWith(QChar(0x2026)) && words.size() >= 2 && words.at(words.size() - 2).isHighSurrogate())
        __builtin_trap();
    return 0;
}
