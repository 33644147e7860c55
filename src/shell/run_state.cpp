/*
 * Reads and writes the run's shared state held by the application delegate. Every accessor gives a
 * neutral answer when there is no delegate: empty lists, maps and texts, -1 for rows and tabs, 0
 * for counts, false for flags, and nothing done for setters. Device facts are read from the
 * delegate's device-info object by property name, so a missing object or property yields an empty
 * text.
 */
#include "shell/run_state.h"

#include "app/app_delegate.h"
#include "app/mac_utility.h"

namespace RunState {

namespace {
AppDelegate *app()
{
    return AppDelegate::shared();
}

QString deviceText(const char *property)
{
    AppDelegate *d = app();
    QObject *info = d ? d->deviceInfo() : nullptr;
    return info ? info->property(property).toString() : QString();
}
} // namespace

QStringList allKeys()
{
    return app() ? app()->allKeys() : QStringList();
}

QList<int> checkKeys()
{
    return app() ? app()->checkKeys() : QList<int>();
}

// Copies the whole list, changes one mark and stores the list back. A row outside 0 to size-1, or
// no delegate, changes nothing and returns false. For example, marks [0,1,0] with row 2 and mark 1
// become [0,1,1].
bool setCheckKey(qsizetype row, int mark)
{
    AppDelegate *d = app();
    if (!d || row < 0)
        return false;
    QList<int> marks = d->checkKeys();
    if (row >= marks.size())
        return false;
    marks[row] = mark;
    d->setCheckKeys(marks);
    return true;
}

void setCheckKeys(const QList<int> &marks)
{
    if (app())
        app()->setCheckKeys(marks);
}

QVariantMap examResult()
{
    return app() ? app()->ExamResult() : QVariantMap();
}

void setExamResult(const QString &code, int mark)
{
    AppDelegate *d = app();
    if (!d)
        return;
    // The whole map is read, changed and written back, so a code that already has a mark is
    // overwritten.
    QVariantMap results = d->ExamResult();
    results.insert(code, mark);
    d->setExamResult(results);
}

QList<qint64> testOrder()
{
    QList<qint64> codes;
    if (app())
        for (int code : app()->TestOrderArray().value_or(QList<int>()))
            codes.append(code);
    return codes;
}

QHash<QString, qint64> testDictionary()
{
    QHash<QString, qint64> dictionary;
    if (app()) {
        const QVariantMap map = app()->TestDictionary();
        // A value that does not convert to a number becomes 0.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            dictionary.insert(it.key(), it.value().toLongLong());
    }
    return dictionary;
}

int testCount()
{
    return app() ? app()->TestCount().value_or(0) : 0;
}

int selectedRow()
{
    return app() ? app()->SelectedRow().value_or(-1) : -1;
}

void setSelectedRow(int row)
{
    if (app())
        app()->setSelectedRow(row);
}

int tabNumber()
{
    return app() ? app()->TabNumber().value_or(-1) : -1;
}

void setTabNumber(int page)
{
    if (app())
        app()->setTabNumber(page);
}

void setTabCount(int count)
{
    if (app())
        app()->setTabCount(count);
}

bool lockPanel()
{
    // Only the value 1 counts as locked; any other value, or no delegate, gives false.
    return app() && app()->LockPanel() == 1;
}

bool initialed()
{
    return app() && app()->initialed();
}

void setInitialed(bool value)
{
    if (app())
        app()->setInitialed(value);
}

QString examToken()
{
    return app() ? app()->ExamToken() : QString();
}

QString serialNumber()
{
    return deviceText("sysSerialNumber");
}

QString modelIdentifier()
{
    // Falls back to the model name when the identifier is empty.
    const QString id = deviceText("sysModelID");
    return id.isEmpty() ? deviceText("sysModelName") : id;
}

QString modelNameFromWeb()
{
    return deviceText("ModelNameFromWeb");
}

// Both model tests go by modelIdentifier(), so they use the fallback name when the identifier is
// missing.
bool isMacBook()
{
    return MacUtility::isMacBook(modelIdentifier());
}

bool isComputerHost()
{
    return MacUtility::isComputerHost(modelIdentifier());
}

} // namespace RunState
