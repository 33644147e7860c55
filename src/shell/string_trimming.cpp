#include "shell/string_trimming.h"

namespace NSStringCategory {
namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimAllSpaces(const QString &text)
{
    if (text.isNull())
        return {};
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isSpaceOrTab(text.at(first)))
        ++first;
    while (last > first && isSpaceOrTab(text.at(last - 1)))
        --last;
    return text.mid(first, last - first); // "" (not null) for a text of spaces only
}

} // namespace NSStringCategory
