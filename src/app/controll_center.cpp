/*
 * Holds the edition and mode flags in one shared instance and turns the service's exam rule into
 * the run that is written to AppDelegate. setExamItemsWith asks RunOrderBuilder for the run, using
 * the current flags and the machine's model facts. It then stores the order, the key-to-code
 * dictionary, the count and the side-list keys in the delegate. Model facts come from a
 * replaceable source guarded by a mutex, with the device-information object as the default.
 * TableRowToTabNum rebuilds the dictionary from an order already in the delegate.
 */
#include "app/controll_center.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/mac_utility.h"
#include "service/quenvo_log_sender.h"

#include <QMutex>

namespace {

// Function-local statics are made once, on first call, even when several threads call at the same
// time.
QMutex &sourceLock()
{
    static QMutex lock;
    return lock;
}

ControllCenter::ModelFactsSource &modelFactsSource()
{
    static ControllCenter::ModelFactsSource source;
    return source;
}

ModelFacts modelFactsFromDeviceInfo()
{
    ModelFacts facts;
    QString modelID;
    // A missing delegate or device-information object leaves the model ID empty, and MacUtility's
    // tests are then asked about an empty ID.
    if (AppDelegate *delegate = AppDelegate::shared()) {
        if (const QObject *info = delegate->deviceInfo()) {
            modelID = info->property("sysModelID").toString();
            facts.modelNameFromWeb = info->property("ModelNameFromWeb").toString();
        }
    }
    facts.isMacBook = MacUtility::isMacBook(modelID);
    // Only a machine that is no notebook is asked whether it lacks a built-in display.
    facts.isComputerHost = !facts.isMacBook && MacUtility::isComputerHost(modelID);
    return facts;
}

void logLine(const QString &message, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(message, level);
}

// Converts each 64-bit code to int, the type the delegate's map holds.
QVariantMap dictionaryForState(const QHash<QString, qint64> &dictionary)
{
    QVariantMap map;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        map.insert(it.key(), int(it.value()));
    return map;
}

} // namespace

ControllCenter &ControllCenter::shared()
{
    static ControllCenter instance;
    return instance;
}

void ControllCenter::setLaunchValues(Edition edition)
{
    // useFormalServerForcibly is not part of an edition's values, so a launch always clears it.
    const EditionFlags values = Editions::flagsOf(edition);
    m_edition = edition;
    setEnableAllExams(values.enableAllExams);
    setAddDesignatedExams(values.addDesignatedExams);
    setEnableOnlyDesignatedExams(values.enableOnlyDesignatedExams);
    setUseFormalServerForcibly(false);
    setFactoryMode(values.factoryMode);
    setNoRecycleMode(values.noRecycleMode);
    setBriskoVersion(values.briskoVersion);
    setTavloVersion(values.tavloVersion);
}

void ControllCenter::resetFlags()
{
    m_flags = EditionFlags{};
    // Whatever default EditionFlags{} gives noRecycleMode, this line sets it off.
    m_flags.noRecycleMode = false;
    m_edition = Edition::standard;
    m_useFormalServerForcibly = false;
}

void ControllCenter::setModelFactsSource(ModelFactsSource source)
{
    QMutexLocker lock(&sourceLock());
    modelFactsSource() = std::move(source);
}

ModelFacts ControllCenter::currentModelFacts()
{
    // The source is copied under the lock and called outside it. A source that calls
    // setModelFactsSource itself therefore cannot deadlock on the non-recursive mutex, and a slow
    // source blocks no other caller.
    ModelFactsSource source;
    {
        QMutexLocker lock(&sourceLock());
        source = modelFactsSource();
    }
    return source ? source() : modelFactsFromDeviceInfo();
}

void ControllCenter::setExamItemsWith(const QVariant &examRule)
{
    AppDelegate *delegate = AppDelegate::shared();
    if (!delegate) {
        logLine(QStringLiteral("No application state to hold the run order; exam rule not applied"), 3);
        return;
    }

    const RunOrder run = RunOrderBuilder::build(examRule, m_flags, currentModelFacts(), &logLine);
    // Only-designated turns the designated exams on for the rest of the run.
    m_flags.addDesignatedExams = run.addDesignatedExams;

    // The run's codes are 64-bit, but the delegate keeps an int list.
    QList<int> order;
    for (qint64 code : run.testOrder)
        order.append(int(code));
    delegate->setTestOrderArray(order);
    delegate->setTestDictionary(dictionaryForState(run.testDictionary));
    TESSIV_CONSOLE(QStringLiteral("testDelegate.TestOrderArray: ") + RunOrderBuilder::describe(run.testOrder));
    TESSIV_CONSOLE(QStringLiteral("testDelegate.TestDictionary: ") + RunOrderBuilder::describe(run.testDictionary));
    delegate->setTestCount(run.testCount);
    delegate->setAllKeys(run.allKeys);
    delegate->setCheckKeys(run.checkKeys);
}

void TableRowToTabNum::setTestDictionary()
{
    AppDelegate *delegate = AppDelegate::shared();
    if (!delegate)
        return;
    QList<qint64> order;
    // A delegate with no order yet gives an empty order and so an empty dictionary.
    for (int code : delegate->TestOrderArray().value_or(QList<int>{}))
        order.append(code);
    const QHash<QString, qint64> dictionary = RunOrderBuilder::testDictionaryFor(order);
    TESSIV_CONSOLE(QStringLiteral("testDelegate.TestOrderArray: ") + RunOrderBuilder::describe(order));
    logLine(QStringLiteral("TestOrderArray: ") + RunOrderBuilder::describe(order), 1);
    delegate->setTestDictionary(dictionaryForState(dictionary));
    TESSIV_CONSOLE(QStringLiteral("testDelegate.TestDictionary: ") + RunOrderBuilder::describe(dictionary));
    logLine(QStringLiteral("TestDictionary: ") + RunOrderBuilder::describe(dictionary), 1);
}

QString TableRowToTabNum::getExamKeyStringByExamID(qint32 code)
{
    return RunOrderBuilder::rowKeyOfCode(code);
}
