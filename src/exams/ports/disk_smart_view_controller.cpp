#include "exams/ports/disk_smart_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/timer_seam.h"
#include "exams/ports/disk_smart_verdict.h"
#include "service/quenvo_log_sender.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

DiskSmartViewController::DiskSmartViewController(QWidget *parent)
    : TestViewController(parent), m_smartStatusLabel(new QLineEdit(this)), m_pendingVerdict(new SeamTimer(this))
{
    // The screen decides its verdict itself.
    setUsesVerdictButtons(false);
    m_smartStatusLabel->setObjectName(QStringLiteral("SmartStatusLabel"));
    m_smartStatusLabel->setReadOnly(true);
    m_smartStatusLabel->setAlignment(Qt::AlignCenter);
    outlets().contentLayout->addWidget(m_smartStatusLabel);
    m_pendingVerdict->setSingleShot(true);
    connect(m_pendingVerdict, &SeamTimer::timeout, this, &DiskSmartViewController::testSMART);
}

void DiskSmartViewController::initializeObjects()
{
    TestViewController::initializeObjects();
    m_smartStatusLabel->setPlaceholderText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_DISK_SMART_INFO")));
}

void DiskSmartViewController::resetObjects()
{
    TestViewController::resetObjects();
    m_smartStatusLabel->clear();
}

void DiskSmartViewController::prepareForTest()
{
    TestViewController::prepareForTest();
    startObservingAutoRun();
}

void DiskSmartViewController::startTesting()
{
    TestViewController::startTesting();
    resetObjects();
    m_pendingVerdict->start(1000);
}

// A verdict still pending when the test stops or the screen leaves is dropped.
void DiskSmartViewController::stopTesting()
{
    m_pendingVerdict->stop();
    TestViewController::stopTesting();
}

void DiskSmartViewController::testSMART()
{
    QVariantList diskSmart;
    bool supported = false;
    if (AppDelegate *delegate = AppDelegate::shared()) {
        diskSmart = delegate->DiskSMART();
        if (const QObject *info = delegate->deviceInfo())
            supported = info->property("isSupportSMART").toBool();
    }
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("SMART is ")
            + QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(diskSmart)).toJson(QJsonDocument::Compact)),
        0u);

    for (const QVariant &disk : diskSmart)
        TESSIV_CONSOLE(QStringLiteral("this dict is :%1")
                           .arg(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(disk.toMap())).toJson(QJsonDocument::Compact))));
    const DiskSmartVerdict::Judgement judgement = DiskSmartVerdict::judge(diskSmart, supported);
    switch (judgement.verdict) {
    case DiskSmartVerdict::Verdict::passed:
        m_smartStatusLabel->setText(judgement.statusText);
        testPassed();
        return;
    case DiskSmartVerdict::Verdict::failed:
        m_smartStatusLabel->setText(judgement.statusText);
        testFailed();
        return;
    case DiskSmartVerdict::Verdict::notAvailable:
        break;
    }
    m_smartStatusLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_DISK_SMART_NO_RESULT")));
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_DISK_SMART_NOT_AVAILABLE")),
                                   QString(), {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK"))});
    // Without data the verdict is not available, and it is the final mark: the sheet's closing
    // records it however the sheet ends (OK, Escape, its window closed, a second Start, the
    // time-out). Only leaving the page (or closing the program) ends it with no verdict, as it
    // ends every test.
    presentSheet(sheet, [this](int) {
        if (isShown())
            testNotAvailable();
    });
}

// The count running out while the no-data sheet is up ends the sheet, which records not
// available: a machine without SMART data is never failed for it.
void DiskSmartViewController::timeOut()
{
    if (attachedSheet()) {
        endAttachedSheet();
        return;
    }
    TestViewController::timeOut();
}
