#pragma once
// The questions by which the operator confirms what the program read about the machine: model
// name, production date (asked only when both year and week are known), disk capacity and memory.
#include <QList>
#include <QString>
#include <QStringList>

struct SystemInfoFacts
{
    QString modelNameFromWeb;
    QString modelID;
    QString produceYear;   // "" when unknown
    QString produceWeek;   // "" when unknown
    QStringList modelCapacities; // the disks' capacities in GB, in disk order
    QString physicalMemory;      // in GB
};

struct SystemInfoQuestion
{
    enum class Kind { modelName, year, rom, ram };
    Kind kind;
    QString messageKey;     // localisation key of the question
    QString informativeKey; // localisation key of the hint, "" for none
    QString fieldText;      // the fact shown for confirmation
    bool twoLines = false;  // a long model name is shown on two lines in a smaller font
};

// The questions in the order they are asked.
QList<SystemInfoQuestion> systemInfoQuestions(const SystemInfoFacts &facts);
// The word of the kind in the log lines "User Agreed %1 Info" / "User Denied %1 Info".
QString systemInfoLogName(SystemInfoQuestion::Kind kind);
