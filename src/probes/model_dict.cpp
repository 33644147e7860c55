/*
 * Builds look-up tables for serial numbers and model identifiers and answers queries against them.
 * Both constructors hand their table texts to load. load first fills a fixed half-year letter
 * table, then parses the model-name, location and week-code texts; a table that is missing or
 * holds a non-ASCII byte is dropped. decodeSerial combines the half-year, week and location
 * look-ups into ProductionFacts. firstModelYear, yearFittingModel and the free function
 * correctedProduceYear then move a decoded year by whole decades to fit the model. load inserts
 * without clearing and is called only from the constructors.
 */
#include "probes/model_dict.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Reads a bundle table; nothing when the file is missing or holds a byte outside ASCII.
std::optional<QByteArray> readAsciiTable(const QString &name)
{
    // The resource path is ":/tables/<name>.txt". The ASCII test is made later, in asciiLines.
    QFile file(QStringLiteral(":/tables/%1.txt").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    return true;
}

QStringList asciiLines(const std::optional<QByteArray> &text)
{
    // A single byte above 0x7F drops the whole table, not just its line. For the remaining ASCII
    // bytes the Latin-1 conversion is exact.
    if (!text || !isAscii(*text))
        return {};
    return QString::fromLatin1(*text).split(u'\n');
}

// The integer at the head of a text ("2015 1st half" -> 2015, "4X" -> 4); 0 without digits.
int leadingInteger(const QString &text)
{
    int value = 0;
    for (const QChar c : text) {
        // QChar::isDigit also accepts digits of other scripts; the 0x7F test stops at them instead
        // of adding their code points.
        if (!c.isDigit() || c.unicode() > 0x7F)
            break;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

ModelDict::ModelDict()
{
    load(readAsciiTable(QStringLiteral("ModelIDToModelNameDict")),
         readAsciiTable(QStringLiteral("CodeToProduceLocation")), readAsciiTable(QStringLiteral("WeekCode")));
}

ModelDict::ModelDict(const std::optional<QByteArray> &modelNames, const std::optional<QByteArray> &locations,
                     const std::optional<QByteArray> &weekCodes)
{
    load(modelNames, locations, weekCodes);
}

void ModelDict::load(const std::optional<QByteArray> &modelNames, const std::optional<QByteArray> &locations,
                     const std::optional<QByteArray> &weekCodes)
{
    // Half-year letters of 12-character serial numbers: two letters a year from 2010 on.
    static const char letters[] = "CDFGHJKLMNPQRSTVWXYZ";
    // Twenty letters cover 2010 to 2019, with even positions the first half and odd positions the
    // second: "C" gives "2010 1st half" and "Q" (position 11) gives "2015 2nd half".
    for (int i = 0; i < 20; ++i) {
        const int year = 2010 + i / 2;
        m_halfYears.insert(QString(QLatin1Char(letters[i])),
                           QStringLiteral("%1 %2").arg(year).arg(i % 2 == 0 ? "1st half" : "2nd half"));
    }

    // "name;identifier"; a repeated identifier collects its names in file order.
    for (const QString &line : asciiLines(modelNames)) {
        if (line.isEmpty())
            continue;
        const QStringList pieces = line.split(u';');
        if (pieces.size() < 2)
            continue; // not a table row
        // Fields past the second are ignored, and a name repeated for the same identifier is
        // appended again.
        m_modelNames[pieces.at(1)].append(pieces.at(0));
    }

    // "code<TAB>location"; the first line of a code holds.
    for (const QString &line : asciiLines(locations)) {
        const QStringList pieces = line.split(u'\t');
        if (pieces.size() < 2 || m_locations.contains(pieces.at(0)))
            continue;
        m_locations.insert(pieces.at(0), pieces.at(1));
    }

    // One week code a line; the line number (from 1) is its week within the half-year.
    const QStringList weekLines = asciiLines(weekCodes);
    // The index counts every line, empty ones included, so blank lines still use up a week number.
    // A repeated code keeps its first week.
    for (int k = 0; k < weekLines.size(); ++k) {
        if (!weekLines.at(k).isEmpty() && !m_weekCodes.contains(weekLines.at(k)))
            m_weekCodes.insert(weekLines.at(k), k + 1);
    }
}

std::optional<QString> ModelDict::checkForProduceYear(const QString &letter) const
{
    const auto found = m_halfYears.constFind(letter);
    return found == m_halfYears.cend() ? std::nullopt : std::optional<QString>(*found);
}

std::optional<int> ModelDict::checkForProduceWeek(const QString &weekCode) const
{
    const auto found = m_weekCodes.constFind(weekCode);
    return found == m_weekCodes.cend() ? std::nullopt : std::optional<int>(*found);
}

std::optional<QString> ModelDict::checkForProduceLocation(const QString &code) const
{
    const auto found = m_locations.constFind(code);
    return found == m_locations.cend() ? std::nullopt : std::optional<QString>(*found);
}

QStringList ModelDict::checkForModelName(const QString &modelID, int year, const QString & /*processor*/,
                                         const QString &speed) const
{
    const auto found = m_modelNames.constFind(modelID);
    if (found == m_modelNames.cend())
        return {modelID};
    // A single name is returned without checking the year or the speed.
    if (found->size() == 1)
        return *found;
    const QString yearText = QString::number(year);
    QStringList candidates;
    for (const QString &name : *found) {
        // Both tests are case-insensitive substring matches. An empty speed text matches every
        // name, which leaves only the year to filter.
        if (name.contains(yearText, Qt::CaseInsensitive) && name.contains(speed, Qt::CaseInsensitive))
            candidates.append(name);
    }
    return candidates.isEmpty() ? QStringList{modelID} : candidates;
}

ProductionFacts ModelDict::decodeSerial(const QString &serial) const
{
    ProductionFacts facts;
    // Twelve characters: the first three are the location, the fourth the half-year letter and the
    // fifth the week code.
    if (serial.size() == 12) {
        const QString locationCode = serial.left(3);
        const std::optional<QString> half = checkForProduceYear(serial.mid(3, 1));
        // leadingInteger of "2015 2nd half" gives 2015, and mid(5) leaves "2nd half". An unknown
        // letter gives year 0 and "unknown".
        facts.year = half ? leadingInteger(*half) : 0;
        facts.halfYear = half ? half->mid(5) : QStringLiteral("unknown");
        // An unknown location code is kept as it stands.
        facts.location = checkForProduceLocation(locationCode).value_or(locationCode);
        const std::optional<int> week = checkForProduceWeek(serial.mid(4, 1));
        if (*facts.halfYear == QLatin1String("unknown"))
            facts.week = -1;
        else if (*facts.halfYear == QLatin1String("1st half"))
            facts.week = week;
        else
            facts.week = week.value_or(0) + 26;
    } else if (serial.size() == 11) {
        // Eleven characters: the third is a year digit, where 3 to 9 mean 2003 to 2009 and 0 to 2
        // (or a non-digit, read as 0) mean 2010 to 2012. The fourth and fifth characters give the
        // week, with "4X" giving 4.
        const QChar digit = serial.at(2);
        const int d = (digit >= u'0' && digit <= u'9') ? digit.unicode() - u'0' : 0;
        facts.year = (d >= 3 && d <= 9) ? 2000 + d : 2010 + d;
        facts.halfYear = QStringLiteral("Whole Year");
        // Unlike the 12-character case, an unknown two-letter code leaves location empty.
        facts.location = checkForProduceLocation(serial.left(2));
        facts.week = leadingInteger(serial.mid(3, 2));
    }
    return facts;
}

std::optional<int> ModelDict::firstModelYear(const QString &modelID) const
{
    // Only whole four-digit numbers from 1900 to 2099 count, so "MacBookPro18,1" contributes no
    // year.
    static const QRegularExpression yearPattern(QStringLiteral("\\b(19|20)\\d\\d\\b"));
    std::optional<int> first;
    // value() gives an empty list for an unlisted identifier, which leaves first empty.
    for (const QString &name : m_modelNames.value(modelID)) {
        for (const QRegularExpressionMatch &match : yearPattern.globalMatch(name)) {
            const int year = match.captured(0).toInt();
            if (!first || year < *first)
                first = year;
        }
    }
    return first;
}

int ModelDict::yearFittingModel(int decodedYear, const QString &modelID, int currentYear) const
{
    const std::optional<int> first = firstModelYear(modelID);
    if (decodedYear <= 0 || !first)
        return decodedYear;
    const int earliest = *first - 1;
    if (decodedYear >= earliest)
        return decodedYear;
    // The gap is rounded up to whole decades. With a first year of 2020 the earliest fitting year
    // is 2019, so 2013 moves by (6 + 9) / 10 × 10 = 10 to 2023; that result is kept only if the
    // current year is at least 2023.
    const int fitting = decodedYear + (earliest - decodedYear + 9) / 10 * 10;
    return fitting <= currentYear ? fitting : decodedYear;
}

int correctedProduceYear(int year, const QString &marketingName, int currentYear)
{
    // A year after 2016, or one whose ten-year shift would pass the current year, stays as it is.
    // For 2009 with a marketing name containing "2019" and a current year of 2024, the result is
    // 2019.
    if (year <= 0 || year > 2016 || year + 10 > currentYear)
        return year;
    for (const char *recent : {"2018", "2019", "2020", "2021"}) {
        if (marketingName.contains(QLatin1String(recent)))
            return year + 10;
    }
    return year;
}
