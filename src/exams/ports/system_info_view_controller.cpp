#include "exams/ports/system_info_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "service/quenvo_log_sender.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using Rows = QList<std::pair<QString, QString>>;

QString textOf(const QObject *object, const char *property)
{
    return object ? object->property(property).toString() : QString();
}

QStringList listOf(const QObject *object, const char *property)
{
    QStringList texts;
    if (!object)
        return texts;
    for (const QVariant &value : object->property(property).toList())
        texts.append(value.toString());
    return texts;
}

void setRows(QTableWidget *table, const Rows &rows)
{
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(rows.at(row).first));
        table->setItem(row, 1, new QTableWidgetItem(rows.at(row).second));
    }
}

// The disk table: a model row for each disk (volumes whose location lies under the location of
// the disk's first volume belong to that disk), the first disk's SMART rows, then each volume's
// mount point and capacity.
Rows diskRows(const QObject *diskInfo, const QVariantList &diskSmart)
{
    Rows rows;
    const QStringList mountPaths = listOf(diskInfo, "hardDriveMountPath");
    const QStringList models = listOf(diskInfo, "hardDriveModel");
    const QStringList bsdNames = listOf(diskInfo, "hardDriveBsdName");
    const QVariantList capacities = diskInfo ? diskInfo->property("hardDriveCapacity").toList() : QVariantList();
    const QString modelTitle = CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_MODEL_NAME"));
    QString remembered;
    for (qsizetype i = 0; i < mountPaths.size(); ++i) {
        const QString &location = mountPaths.at(i);
        if (i == 0) {
            rows.append({modelTitle, models.isEmpty() ? QStringLiteral("No Model Name") : models.first()});
            remembered = location;
            if (!bsdNames.isEmpty())
                for (const QVariant &entry : diskSmart) {
                    const QVariantMap disk = entry.toMap();
                    if (disk.contains(bsdNames.first()))
                        rows.append({QStringLiteral("S.M.A.R.T"), disk.value(bsdNames.first()).toString()});
                }
        } else if (!location.contains(remembered)) {
            rows.append({modelTitle, i < models.size() ? models.at(i) : QString()});
            remembered = location;
        }
        const QVariantList sizes = i < capacities.size() ? capacities.at(i).toList() : QVariantList();
        rows.append({CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_SYSTEM_MOUNT_POINT")), location});
        rows.append({CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_DISK_CAPACITY")),
                     QStringLiteral("%1: %2 / %3: %4")
                         .arg(CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_FREE_SPACE")),
                              sizes.value(0).toString(),
                              CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_TOTAL_SPACE")),
                              sizes.value(1).toString())});
    }
    return rows;
}

} // namespace

SystemInfoViewController::SystemInfoViewController(QWidget *parent) : TestViewController(parent)
{
    // The operator answers in the question sheets, not with Pass and Fail.
    setUsesVerdictButtons(false);
    auto *tables = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto *column = new QVBoxLayout;
        m_captions[i] = new QLabel(this);
        m_tables[i] = new QTableWidget(0, 2, this);
        m_tables[i]->setObjectName(QStringLiteral("infoTable%1").arg(i + 1));
        m_tables[i]->horizontalHeader()->hide();
        m_tables[i]->verticalHeader()->hide();
        m_tables[i]->horizontalHeader()->setStretchLastSection(true);
        m_tables[i]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        column->addWidget(m_captions[i]);
        column->addWidget(m_tables[i]);
        tables->addLayout(column);
    }
    outlets().contentLayout->addLayout(tables);
}

void SystemInfoViewController::initializeObjects()
{
    TestViewController::initializeObjects();
    m_captions[0]->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_SYSTEM_INFO")));
    m_captions[1]->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_HARDWARE_INFO")));
    m_captions[2]->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_DISK_INFO")));
    fillTables();
}

void SystemInfoViewController::fillTables()
{
    AppDelegate *delegate = AppDelegate::shared();
    const QObject *info = delegate ? delegate->deviceInfo() : nullptr;
    const auto row = [info](const char *titleKey, const char *property) {
        return std::pair{CustomUtil::langStr(QString::fromLatin1(titleKey)), textOf(info, property)};
    };
    setRows(m_tables[0], {row("LOCALIZE_COMMON_SYSTEM_COMPUTER_NAME", "sysName"),
                          row("LOCALIZE_COMMON_SYSTEM_USER_NAME", "sysFullUserName"),
                          row("LOCALIZE_COMMON_SYSTEM_OS_VERSION", "sysOSVersion"),
                          row("LOCALIZE_COMMON_SERIAL_NUMBER", "sysSerialNumber"),
                          row("LOCALIZE_COMMON_UUID", "sysUUID"),
                          row("LOCALIZE_COMMON_SYSTEM_MODEL_ID", "sysModelID")});

    QString graphicsMemory = textOf(info, "graphicCardMemory");
    if (graphicsMemory.isEmpty())
        graphicsMemory = QStringLiteral("unknown");
    setRows(m_tables[1],
            {row("LOCALIZE_COMMON_MODEL_NAME", "ModelNameFromWeb"),
             {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_RAM_CAPACITY")),
              QStringLiteral("%1 GB").arg(textOf(info, "sysPhysicalMemory"))},
             {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_CPU_MODEL")),
              QStringLiteral("%1 %2 Cores").arg(textOf(info, "sysProcessorName"), textOf(info, "sysProcessorCount"))},
             row("LOCALIZE_COMMON_GPU_MODEL", "graphicCardModelName"),
             {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_VRAM")), QStringLiteral("%1 MB").arg(graphicsMemory)}});

    setRows(m_tables[2], diskRows(delegate ? delegate->diskInfo() : nullptr,
                                  delegate ? delegate->DiskSMART() : QVariantList()));
}

void SystemInfoViewController::prepareForTest()
{
    TestViewController::prepareForTest();
    for (QTableWidget *table : m_tables)
        table->viewport()->update();
    startObservingAutoRun();
}

void SystemInfoViewController::startTesting()
{
    TestViewController::startTesting();
    askSystemInfo();
}

void SystemInfoViewController::askSystemInfo()
{
    if (!isTesting())
        return;
    AppDelegate *delegate = AppDelegate::shared();
    const QObject *info = delegate ? delegate->deviceInfo() : nullptr;
    SystemInfoFacts facts;
    facts.modelNameFromWeb = textOf(info, "ModelNameFromWeb");
    facts.modelID = textOf(info, "sysModelID");
    facts.produceYear = textOf(info, "ProduceYear");
    facts.produceWeek = textOf(info, "ProduceWeek");
    facts.physicalMemory = textOf(info, "sysPhysicalMemory");
    facts.modelCapacities = listOf(delegate ? delegate->diskInfo() : nullptr, "ModelCapacity");
    m_questions = systemInfoQuestions(facts);
    showQuestion(0);
}

void SystemInfoViewController::showQuestion(int index)
{
    m_current = index;
    const SystemInfoQuestion &question = m_questions.at(index);
    QMessageBox *sheet = makeSheet(
        CustomUtil::langStr(question.messageKey),
        question.informativeKey.isEmpty() ? QString() : CustomUtil::langStr(question.informativeKey),
        {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_CORRECT")),
         CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_WRONG"))});
    // The fact to confirm, centred and bold below the question.
    auto *field = new QLabel(question.fieldText, sheet);
    field->setObjectName(QStringLiteral("factField"));
    field->setAlignment(Qt::AlignCenter);
    field->setMinimumSize(500, question.twoLines ? 64 : 40);
    QFont font = field->font();
    font.setBold(true);
    font.setPointSize(question.twoLines ? 20 : 25);
    field->setFont(font);
    if (auto *grid = qobject_cast<QGridLayout *>(sheet->layout()))
        grid->addWidget(field, grid->rowCount(), 0, 1, grid->columnCount());
    presentSheet(sheet, [this, index](int response) { answered(index, response); });
}

void SystemInfoViewController::answered(int index, int response)
{
    const QString name = systemInfoLogName(m_questions.at(index).kind);
    if (response == 1001) {
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("User Denied %1 Info").arg(name), 2u);
        m_current = -1;
        testFailed();
    } else if (response == 1000) {
        restartCountDownTime();
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("User Agreed %1 Info").arg(name), 2u);
        if (index + 1 < m_questions.size()) {
            showQuestion(index + 1);
        } else {
            m_current = -1;
            testPassed();
        }
    }
    // Any other answer is a sheet ended by the screen's own stop: nothing to record.
}
