#pragma once
// The shell's reads and writes of the exam state held by the application delegate, in one place:
// side-list keys and marks, results, the page and row requests, the side-list lock, the token
// and the machine facts the shell needs.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace RunState {

QStringList allKeys();
QList<int> checkKeys();
// Replaces the mark of one row; a row outside checkKeys changes nothing. Returns whether it did.
bool setCheckKey(qsizetype row, int mark);
void setCheckKeys(const QList<int> &marks);

// Exam code (decimal text) -> mark.
QVariantMap examResult();
void setExamResult(const QString &code, int mark);

QList<qint64> testOrder();
QHash<QString, qint64> testDictionary();
int testCount();

// SelectedRow and TabNumber: -1 when unset.
int selectedRow();
void setSelectedRow(int row);
int tabNumber();
void setTabNumber(int page);
void setTabCount(int count);
bool lockPanel();
bool initialed();
void setInitialed(bool value);

QString examToken();
QString serialNumber();
QString modelIdentifier();
QString modelNameFromWeb();
bool isMacBook();
bool isComputerHost();

} // namespace RunState
