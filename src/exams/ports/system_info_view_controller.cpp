/*
 * Shows three read-only tables of machine facts (system, hardware, disks) and runs the system info
 * test as a chain of Correct/Wrong sheets. initializeObjects fills the tables from the app
 * delegate's device and disk readers. startTesting reads the same facts again, builds the question
 * list and shows the first sheet. Each Correct restarts the count-down and moves to the next
 * question, and the last Correct passes the test. Any Wrong fails it at once. m_questions and
 * m_current hold the running chain, and m_current is set to -1 whenever the chain ends.
 */
#include "exams/ports/system_info_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "probes/disk_info.h"
#include "service/quenvo_log_sender.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using Rows = QList<std::pair<QString, QString>>;

void setRows(QTableWidget *table, const Rows &rows)
{
    // The row count is set first so that setItem has rows to fill. The table owns each new item
    // and replaces any item left from an earlier fill.
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(rows.at(row).first));
        table->setItem(row, 1, new QTableWidgetItem(rows.at(row).second));
    }
}

const getDiskInfo *diskInfoOf(const AppDelegate *delegate)
{
    // Gives nullptr when there is no delegate, no disk reader, or a reader of another type.
    // Callers then fall back to empty disk lists.
    return delegate ? qobject_cast<const getDiskInfo *>(delegate->diskInfo()) : nullptr;
}

// A fact of the device information, "" when it is unknown (a production year of 0 is unknown).
QString factOf(const QObject *info, const char *property)
{
    // Facts are read as Qt properties by name. A missing object or an unknown property gives an
    // invalid QVariant and therefore "".
    const QVariant value = info ? info->property(property) : QVariant();
    if (!value.isValid() || value.isNull())
        return QString();
    // Only an int 0 under ProduceYear is dropped, so the date question is skipped for it. A 0
    // under any other property, or a year held as the text "0", is shown as "0".
    if (value.typeId() == QMetaType::Int && value.toInt() == 0 && qstrcmp(property, "ProduceYear") == 0)
        return QString();
    return value.toString();
}

} // namespace

SystemInfoViewController::SystemInfoViewController(QWidget *parent) : TestViewController(parent)
{
    // The operator answers in the question sheets, not with Pass and Fail.
    setUsesVerdictButtons(false);
    // Three side-by-side columns, each with a caption above a (title, value) table. The tables
    // have no headers and cannot be edited, and they can be found by the names infoTable1 to
    // infoTable3.
    auto *tables = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto *column = new QVBoxLayout;
        m_captions[i] = new QLabel(this);
        m_tables[i] = new QTableWidget(0, 2, this);
        m_tables[i]->setObjectName(QStringLiteral("infoTable%1").arg(i + 1));
        m_tables[i]->horizontalHeader()->hide();
        m_tables[i]->verticalHeader()->hide();
        // The value column takes whatever width the title column leaves.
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
    // Captions and table texts are set here, not in the constructor. fillTables is called only
    // from here, so the tables show the facts as they stood at this call.
    m_captions[0]->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_SYSTEM_INFO")));
    m_captions[1]->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_HARDWARE_INFO")));
    m_captions[2]->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_DISK_INFO")));
    fillTables();
}

void SystemInfoViewController::fillTables()
{
    AppDelegate *delegate = AppDelegate::shared();
    const QObject *info = delegate ? delegate->deviceInfo() : nullptr;
    // Pairs a localised title with the named fact, and every row reads the same captured info
    // object.
    const auto row = [info](const char *titleKey, const char *property) {
        return std::pair{CustomUtil::langStr(QString::fromLatin1(titleKey)), factOf(info, property)};
    };
    setRows(m_tables[0], {row("LOCALIZE_COMMON_SYSTEM_COMPUTER_NAME", "sysName"),
                          row("LOCALIZE_COMMON_SYSTEM_USER_NAME", "sysFullUserName"),
                          row("LOCALIZE_COMMON_SYSTEM_OS_VERSION", "sysOSVersion"),
                          row("LOCALIZE_COMMON_SERIAL_NUMBER", "sysSerialNumber"),
                          row("LOCALIZE_COMMON_UUID", "sysUUID"),
                          row("LOCALIZE_COMMON_SYSTEM_MODEL_ID", "sysModelID")});

    // An unknown VRAM is replaced by a localised text, which still gets " MB" appended below.
    QString graphicsMemory = factOf(info, "graphicCardMemory");
    if (graphicsMemory.isEmpty())
        graphicsMemory = CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_UNKNOWN_VRAM"));
    // The RAM and CPU values are built in place. Memory gets " GB", and the processor name and
    // count fill the two placeholders of the CPU_CORES text.
    setRows(m_tables[1],
            {row("LOCALIZE_COMMON_MODEL_NAME", "ModelNameFromWeb"),
             {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_RAM_CAPACITY")),
              QStringLiteral("%1 GB").arg(factOf(info, "sysPhysicalMemory"))},
             {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_CPU_MODEL")),
              CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_CPU_CORES"))
                  .arg(factOf(info, "sysProcessorName"), factOf(info, "sysProcessorCount"))},
             row("LOCALIZE_COMMON_GPU_MODEL", "graphicCardModelName"),
             {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_VRAM")), QStringLiteral("%1 MB").arg(graphicsMemory)}});

    // Without a disk reader all four lists stay empty, and systemInfoDiskRows then gives no rows.
    SystemInfoDisks disks;
    if (const getDiskInfo *diskInfo = diskInfoOf(delegate)) {
        disks.mountPaths = diskInfo->hardDriveMountPath();
        disks.capacities = diskInfo->hardDriveCapacity();
        disks.models = diskInfo->hardDriveModel();
        disks.bsdNames = diskInfo->hardDriveBsdName();
    }
    // DiskSMART supplies the {BSD name: status} maps from which the first disk's SMART rows come.
    setRows(m_tables[2], systemInfoDiskRows(disks, delegate ? delegate->DiskSMART() : QVariantList()));
}

void SystemInfoViewController::prepareForTest()
{
    TestViewController::prepareForTest();
    // Only repaints each table; the contents are not refilled here.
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
    // Nothing is asked unless a test is running.
    if (!isTesting())
        return;
    AppDelegate *delegate = AppDelegate::shared();
    const QObject *info = delegate ? delegate->deviceInfo() : nullptr;
    SystemInfoFacts facts;
    facts.modelNameFromWeb = factOf(info, "ModelNameFromWeb");
    facts.modelID = factOf(info, "sysModelID");
    facts.produceYear = factOf(info, "ProduceYear");
    facts.produceWeek = factOf(info, "ProduceWeek");
    facts.physicalMemory = factOf(info, "sysPhysicalMemory");
    // The capacity question uses ModelCapacity, a list apart from the per-volume capacities shown
    // in the disk table.
    if (const getDiskInfo *diskInfo = diskInfoOf(delegate))
        for (const QVariant &capacity : diskInfo->ModelCapacity())
            facts.modelCapacities.append(capacity.toString());
    // The model, disk capacity and memory questions are always added, so the list is never empty
    // and index 0 always exists.
    m_questions = systemInfoQuestions(facts);
    showQuestion(0);
}

void SystemInfoViewController::showQuestion(int index)
{
    // Records which question is showing, and is read back as -1 once the chain has ended.
    m_current = index;
    const SystemInfoQuestion &question = m_questions.at(index);
    // Correct and Wrong are the sheet's two buttons. answered reads response 1000 as agreement and
    // 1001 as denial.
    QMessageBox *sheet = makeSheet(
        CustomUtil::langStr(question.messageKey),
        question.informativeKey.isEmpty() ? QString() : CustomUtil::langStr(question.informativeKey),
        {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_CORRECT")),
         CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_WRONG"))});
    // The fact to confirm, centred and bold below the question.
    auto *field = new QLabel(question.fieldText, sheet);
    field->setObjectName(QStringLiteral("factField"));
    field->setAlignment(Qt::AlignCenter);
    // A two-line name gets a taller field with smaller type: 64 px high at 20 px, instead of 40 px
    // at 25 px.
    field->setMinimumSize(500, question.twoLines ? 64 : 40);
    QFont font = field->font();
    font.setBold(true);
    font.setPixelSize(question.twoLines ? 20 : 25); // the layout's points are logical pixels
    field->setFont(font);
    // It goes between the question and the Correct and Wrong buttons, which move down a row.
    if (auto *grid = qobject_cast<QGridLayout *>(sheet->layout())) {
        // If the message box's grid holds no button box, the field goes on a new bottom row that
        // spans every column.
        auto *buttons = sheet->findChild<QDialogButtonBox *>();
        const int at = buttons ? grid->indexOf(buttons) : -1;
        if (at < 0) {
            grid->addWidget(field, grid->rowCount(), 0, 1, grid->columnCount());
        } else {
            // The buttons' cell is read and the buttons are taken out. The field goes into that
            // row across every column, and the buttons go back one row lower with their old column
            // and span.
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
            grid->removeWidget(buttons);
            grid->addWidget(field, row, 0, 1, grid->columnCount());
            grid->addWidget(buttons, row + 1, column, rowSpan, columnSpan);
        }
    }
    // index is captured so that the answer is judged against the question this sheet showed.
    presentSheet(sheet, [this, index](int response) { answered(index, response); });
}

void SystemInfoViewController::answered(int index, int response)
{
    const QString name = systemInfoLogName(m_questions.at(index).kind);
    // A denial is logged at level 2, ends the chain and fails the test, and the later questions
    // are never shown.
    if (response == 1001) {
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("User Denied %1 Info").arg(name), 2u);
        m_current = -1;
        testFailed();
    } else if (response == 1000) {
        // Each agreement restarts the count-down, so every question gets a full count.
        restartCountDownTime();
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("User Agreed %1 Info").arg(name), 2u);
        // With four questions, agreeing at index 3 passes the test. Without the date question
        // there are three, so index 2 passes it.
        if (index + 1 < m_questions.size()) {
            showQuestion(index + 1);
        } else {
            m_current = -1;
            testPassed();
        }
    }
    // Any other answer is a sheet ended by the screen's own stop: nothing to record.
}
