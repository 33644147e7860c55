#pragma once
// The edition and mode flags, fixed at launch, and the build of a run from the service's exam rule
// into the application state (run order, key-to-code dictionary, exam count, side-list keys and
// their first marks).
#include "app/edition.h"
#include "app/run_order.h"

#include <QString>
#include <QVariant>

#include <functional>

class ControllCenter
{
public:
    // The shared instance, made on first use (all flags off).
    static ControllCenter &shared();

    bool enableAllExams() const { return m_flags.enableAllExams; }
    void setEnableAllExams(bool on) { m_flags.enableAllExams = on; }
    bool addDesignatedExams() const { return m_flags.addDesignatedExams; }
    void setAddDesignatedExams(bool on) { m_flags.addDesignatedExams = on; }
    bool enableOnlyDesignatedExams() const { return m_flags.enableOnlyDesignatedExams; }
    void setEnableOnlyDesignatedExams(bool on) { m_flags.enableOnlyDesignatedExams = on; }
    bool factoryMode() const { return m_flags.factoryMode; }
    void setFactoryMode(bool on) { m_flags.factoryMode = on; }
    bool noRecycleMode() const { return m_flags.noRecycleMode; }
    void setNoRecycleMode(bool on) { m_flags.noRecycleMode = on; }
    bool BriskoVersion() const { return m_flags.briskoVersion; }
    void setBriskoVersion(bool on) { m_flags.briskoVersion = on; }
    bool tavloVersion() const { return m_flags.tavloVersion; }
    void setTavloVersion(bool on) { m_flags.tavloVersion = on; }
    // Read by the request layer and the result page; it changes nothing.
    bool useFormalServerForcibly() const { return m_useFormalServerForcibly; }
    void setUseFormalServerForcibly(bool on) { m_useFormalServerForcibly = on; }

    // The fixed values of an edition, written by the launch sequence (this edition: all off but
    // noRecycleMode), and the edition they belong to.
    void setLaunchValues(Edition edition = Edition::standard);
    Edition edition() const { return m_edition; }
    // Whether the main window keeps the trade-in controls and pages.
    bool isPartnerEdition() const { return Editions::isPartner(m_edition); }
    // Every flag off, as when the instance is made (tests).
    void resetFlags();

    EditionFlags editionFlags() const { return m_flags; }

    // Builds the run from the exam rule of the sign-in reply (a map, or null) and writes
    // TestOrderArray, TestDictionary, TestCount, allKeys and checkKeys of AppDelegate::shared(),
    // replacing what an earlier build wrote. Main thread.
    void setExamItemsWith(const QVariant &examRule);

    // Where the build learns the machine's model: by default the application's device-information
    // object ("sysModelID", "ModelNameFromWeb") and MacUtility's notebook and desktop tests. Tests
    // may set another source; an empty function restores the default.
    using ModelFactsSource = std::function<ModelFacts()>;
    static void setModelFactsSource(ModelFactsSource source);
    static ModelFacts currentModelFacts();

private:
    ControllCenter() { resetFlags(); }
    EditionFlags m_flags;
    Edition m_edition = Edition::standard;
    bool m_useFormalServerForcibly = false;
};

// Row keys of the run's exam codes.
class TableRowToTabNum
{
public:
    // Fills AppDelegate's TestDictionary from its TestOrderArray (row key -> code).
    static void setTestDictionary();
    // The row key of a code: its exam key, "ExteriorAndAccessory" for 1000, else "" (never null).
    static QString getExamKeyStringByExamID(qint32 code);
};
