#pragma once
// The questions by which the operator confirms what the program read about the machine: model
// name, production date (asked only when both year and week are known), disk capacity and memory.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <utility>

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
    bool twoLines = false;  // a model name of more than 39 characters is shown on two lines in a
                            // smaller font, the first holding its first 11 characters
};

// What the disk table shows, as the disk reader lists it.
struct SystemInfoDisks
{
    QStringList mountPaths;      // the mounted volumes' locations
    QVariantList capacities;     // per volume: [free, total] as texts
    QStringList models;          // per disk
    QStringList bsdNames;        // per disk
};

// A disk's S.M.A.R.T. status in the operator's words: "No Error", or "Error 0x.." with the
// disk's own warning code; any other status as it is.
QString smartStatusText(const QString &status);

// The disk table's rows (title, value): a model row for each disk (volumes whose location lies
// under the location of the disk's first volume belong to that disk), the first disk's SMART
// statuses from `diskSmart` ({BSD name: status} maps), then each volume's mount point and capacity.
QList<std::pair<QString, QString>> systemInfoDiskRows(const SystemInfoDisks &disks, const QVariantList &diskSmart);

// The questions in the order they are asked.
QList<SystemInfoQuestion> systemInfoQuestions(const SystemInfoFacts &facts);
// The word of the kind in the log lines "User Agreed %1 Info" / "User Denied %1 Info".
QString systemInfoLogName(SystemInfoQuestion::Kind kind);
