#pragma once
// The serial-number tables: production half-year letters, factory locations, week codes and the
// model names of each model identifier. Loaded once from the bundle tables under ":/tables/".
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What a serial number says about where and when the machine was made.
struct ProductionFacts
{
    int year = 0;                         // 0 when undecoded
    std::optional<QString> halfYear;      // "1st half", "2nd half", "unknown", "Whole Year"
    std::optional<int> week;              // -1 when the half-year letter is unknown
    std::optional<QString> location;
};

class ModelDict
{
public:
    // Loads the three tables from the program's resources.
    ModelDict();
    // Loads the given table texts (tests); a missing text loads as an empty table.
    ModelDict(const std::optional<QByteArray> &modelNames, const std::optional<QByteArray> &locations,
              const std::optional<QByteArray> &weekCodes);

    // "2015 1st half" for "P"; nothing for a letter outside the table.
    std::optional<QString> checkForProduceYear(const QString &letter) const;
    std::optional<int> checkForProduceWeek(const QString &weekCode) const;
    std::optional<QString> checkForProduceLocation(const QString &code) const;
    // The model name(s) of an identifier: one name, or the names that mention both the year and
    // the processor speed when several share the identifier; the identifier itself when the table
    // has no entry or no name fits. The processor name takes no part in the choice.
    QStringList checkForModelName(const QString &modelID, int year, const QString &processor,
                                  const QString &speed) const;

    // The production facts of a 12- or 11-character serial number; other lengths decode nothing.
    ProductionFacts decodeSerial(const QString &serial) const;
    // The first year the identifier's models were made: the earliest year its table names mention
    // ("Mac mini (M1, 2020)" -> 2020); nothing for an identifier the table does not name.
    std::optional<int> firstModelYear(const QString &modelID) const;
    // The year letters and digits of serial numbers repeat every ten years, so a decoded year
    // before the model's first year names the wrong decade: it moves on by whole decades to the
    // first that fits the model. Production starts months before a model is announced, so the
    // year before the first one fits too (a 2023 model made late in 2022 stays 2022). An
    // undecoded year (0) and an unknown model leave it as it is, and so does a fitting decade
    // after `currentYear` (a serial that belongs to no decade of this model: nothing is made later
    // than this year).
    int yearFittingModel(int decodedYear, const QString &modelID, int currentYear) const;

    int modelCount() const { return int(m_modelNames.size()); }
    int locationCount() const { return int(m_locations.size()); }
    int weekCodeCount() const { return int(m_weekCodes.size()); }

private:
    void load(const std::optional<QByteArray> &modelNames, const std::optional<QByteArray> &locations,
              const std::optional<QByteArray> &weekCodes);

    QHash<QString, QString> m_halfYears;
    QHash<QString, QStringList> m_modelNames;
    QHash<QString, QString> m_locations;
    QHash<QString, int> m_weekCodes;
};

// The production year after the marketing name is known: serial numbers of the 2018 to 2021
// models repeat the year letters of 2008 to 2011, so a decoded year up to 2016 moves on by ten
// when the marketing name names one of those years, unless that is after `currentYear`. An
// undecoded year (0) stays 0.
int correctedProduceYear(int year, const QString &marketingName, int currentYear);
