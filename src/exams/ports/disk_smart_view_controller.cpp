#include "exams/ports/disk_smart_view_controller.h"
#include "exams/ports/system_info_questions.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/timer_seam.h"
#include "exams/ports/disk_smart_verdict.h"
#include "service/quenvo_log_sender.h"
#include "shell/table_view_controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QVariantList diskSmartList()
{
    AppDelegate *delegate = AppDelegate::shared();
    return delegate ? delegate->DiskSMART() : QVariantList();
}

} // namespace

DiskSmartViewController::DiskSmartViewController(QWidget *parent)
    : TestViewController(parent), m_smartStatusLabel(new QLineEdit(this)), m_diskTable(new QTableWidget(0, 2, this)),
      m_pendingVerdict(new SeamTimer(this))
{
    // The screen decides its verdict itself.
    setUsesVerdictButtons(false);
    // The status line as the other port screens show theirs: a borderless centred line, then the
    // disks one per row; both sit in the middle of the page between the title and the count-down.
    m_smartStatusLabel->setObjectName(QStringLiteral("SmartStatusLabel"));
    m_smartStatusLabel->setReadOnly(true);
    m_smartStatusLabel->setFrame(false);
    m_smartStatusLabel->setAlignment(Qt::AlignCenter);
    m_smartStatusLabel->setFocusPolicy(Qt::NoFocus);
    m_smartStatusLabel->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }")); // a line, not a field
    QFont font = m_smartStatusLabel->font();
    font.setPointSize(18);
    m_smartStatusLabel->setFont(font);

    m_diskTable->setObjectName(QStringLiteral("SmartDiskTable"));
    m_diskTable->horizontalHeader()->hide();
    m_diskTable->verticalHeader()->hide();
    m_diskTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_diskTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_diskTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_diskTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_diskTable->setFocusPolicy(Qt::NoFocus);
    m_diskTable->setShowGrid(false);
    m_diskTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_diskTable->setMaximumWidth(520);
    m_diskTable->setIconSize(QSize(20, 20));
    m_diskTable->setFont(font);
    // Rows of one height whether or not they carry a mark, so the list never changes its size.
    m_diskTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_diskTable->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 14);

    QVBoxLayout *content = outlets().contentLayout;
    content->addStretch(1);
    content->addWidget(m_smartStatusLabel);
    content->addWidget(m_diskTable, 0, Qt::AlignHCenter);
    content->addStretch(1);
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
    showDisks(false);
}

// The disks' statuses come from launch and stay as they are for the run, so the list keeps its
// height while the page is shown; only the marks come and go.
void DiskSmartViewController::showDisks(bool judged)
{
    const QList<DiskSmartVerdict::DiskStatus> disks = DiskSmartVerdict::diskStatuses(diskSmartList());
    m_diskTable->setRowCount(int(disks.size()));
    for (int row = 0; row < disks.size(); ++row) {
        const DiskSmartVerdict::DiskStatus &disk = disks.at(row);
        auto *name = new QTableWidgetItem(disk.name);
        auto *status = new QTableWidgetItem(smartStatusText(disk.status));
        if (judged) {
            const QString mark = disk.health == DiskSmartVerdict::Health::healthy ? QStringLiteral("pass")
                : disk.health == DiskSmartVerdict::Health::fault                  ? QStringLiteral("fail")
                                                                                  : QStringLiteral("NotTested");
            name->setIcon(TableViewController::markIcon(mark));
        }
        name->setData(Qt::UserRole, int(disk.health));
        m_diskTable->setItem(row, 0, name);
        m_diskTable->setItem(row, 1, status);
    }
    m_diskTable->setFixedHeight(2 * m_diskTable->frameWidth()
                                + m_diskTable->rowCount() * m_diskTable->verticalHeader()->defaultSectionSize());
    m_diskTable->setVisible(!disks.isEmpty());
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
    const QVariantList diskSmart = diskSmartList();
    bool supported = false;
    if (AppDelegate *delegate = AppDelegate::shared())
        if (const QObject *info = delegate->deviceInfo())
            supported = info->property("isSupportSMART").toBool();
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("SMART is ")
            + QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(diskSmart)).toJson(QJsonDocument::Compact)),
        0u);

    for (const QVariant &disk : diskSmart)
        TESSIV_CONSOLE(QStringLiteral("this dict is :%1")
                           .arg(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(disk.toMap())).toJson(QJsonDocument::Compact))));
    const DiskSmartVerdict::Judgement judgement = DiskSmartVerdict::judge(diskSmart, supported);
    showDisks(judgement.verdict != DiskSmartVerdict::Verdict::notAvailable);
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
