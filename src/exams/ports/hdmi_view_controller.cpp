/*
 * Runs the HDMI exam screen. initializeObjects localizes the texts, drops the density column on
 * Apple silicon and starts a background read of the display report into m_displayArray.
 * startTesting either warns that the model lacks HDMI or asks for a monitor; answering OK sets the
 * count and starts a detection. Each detection runs HdmiDisplays::detectNow on a worker thread
 * under a generation number, and only the latest result reaches showDetection. showDetection fills
 * the table and presses Done when HDMI is found. timeOut records "no answer" instead of failing
 * while a detection is still pending.
 */
#include "exams/ports/hdmi_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/number_value.h"
#include "exams/power/chip_family.h"
#include "exams/tool_answer.h"
#include "probes/graphics_report.h"
#include "service/quenvo_log_sender.h"

#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The count the operator gets after answering the insert sheet.
constexpr int kInsertAnsweredSeconds = 15;

// The order matches the header labels and the table's columns. PPI is last, so removing the last
// column on Apple silicon removes exactly the density.
const QStringList &columnIdentifiers()
{
    static const QStringList identifiers{QStringLiteral("DisplayName"), QStringLiteral("DisplayIcon"),
                                         QStringLiteral("isHDMI"), QStringLiteral("Resolution"),
                                         QStringLiteral("PPI")};
    return identifiers;
}

} // namespace

HdmiViewController::HdmiViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::hdmi()->key(), ExamItem::hdmi()->name(), parent),
      m_tableTitle(new QLabel(this)),
      m_table(new QTableWidget(0, int(columnIdentifiers().size()), this)),
      m_detectButton(new QPushButton(this)),
      m_notAvailableButton(makeNotAvailableButton())
{
    CycleOptions &cycle = cycleOptions();
    cycle.appearLog = QStringLiteral("HDMI View Did Appear");
    cycle.doneLog = QStringLiteral("HDMI Done");
    cycle.failLog = QStringLiteral("HDMI Failed");

    m_tableTitle->setObjectName(QStringLiteral("tableTitleLabel"));
    m_table->setObjectName(QStringLiteral("DisplayTableView"));
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_detectButton->setObjectName(QStringLiteral("detectDisplayButton"));
    contentLayout()->addWidget(m_tableTitle);
    contentLayout()->addWidget(m_table, 1);
    contentLayout()->addWidget(m_detectButton, 0, Qt::AlignRight);
    contentLayout()->addWidget(m_notAvailableButton, 0, Qt::AlignHCenter);
    connect(m_detectButton, &QPushButton::clicked, this, &HdmiViewController::detectDisplayBtnPressed);
}

bool HdmiViewController::appleSilicon() const
{
    const QObject *info = AppDelegate::shared() ? AppDelegate::shared()->deviceInfo() : nullptr;
    return info && isAppleProcessor(info->property("sysProcessorName").toString());
}

void HdmiViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    m_tableTitle->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_CONNECTED_MONITOR")));
    const QStringList headers{CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_COLUMN_NAME")),
                              CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_COLUMN_ICON")),
                              CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_COLUMN_HDMI")),
                              CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_COLUMN_RESOLUTION")),
                              CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_COLUMN_PPI"))};
    m_table->setHorizontalHeaderLabels(headers);
    // Apple silicon has no density to show.
    if (appleSilicon())
        m_table->setColumnCount(int(columnIdentifiers().size()) - 1);
    m_detectButton->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_DETECT")));
    m_displayArray.clear();
    // The old list is emptied first, so until the new report arrives m_displayArray holds nothing
    // stale.
    runCommandToGetDisplayInfo();
}

void HdmiViewController::runCommandToGetDisplayInfo()
{
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("system_profiler -json SPDisplaysDataType for m1 GPU"), 1u);
    // The watcher is the screen's child: once the screen is gone, so is the watcher, and the
    // report is dropped.
    auto *watcher = new QFutureWatcher<std::optional<QByteArray>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Deleted later rather than now, because result() is still read just below.
        watcher->deleteLater();
        // A read that gave no answer becomes an empty report, and m_displayArray ends up empty
        // when no displays are parsed from it.
        const QByteArray report = watcher->result().value_or(QByteArray());
        TESSIV_CONSOLE(QString::fromUtf8(report));
        const std::optional<QJsonArray> displays = GraphicsFacts::displaysOfFirstGpu(report);
        m_displayArray = displays ? displays->toVariantList() : QVariantList();
        emit displayInfoRead();
    });
    // The tool runs on the thread pool and may take up to its time limit; the screen stays
    // responsive in the meantime.
    watcher->setFuture(QtConcurrent::run(HdmiDisplays::readDisplayReport));
}

void HdmiViewController::resetObjects()
{
    ExamScreenFrame::resetObjects();
    setRows({});
}

void HdmiViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    setRows({});
    // The warning sheet has no buttons of its own; only a response of 1000 records not available,
    // and any other ending records nothing.
    if (ModelCapabilities::lacks("HDMI")) {
        QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_WARN_MESSAGE")), QString(), {});
        presentSheet(sheet, [this](int response) {
            if (response == 1000)
                NotAvailableButtonPressed();
        });
        return;
    }
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_INSERT_HDMI")), QString(),
                                   {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK")),
                                    CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_SKIP"))});
    // 1000 is OK and 1001 is Skip; any other response leaves the test running with the count as it
    // was.
    presentSheet(sheet, [this](int response) {
        if (response == 1000) {
            setCurrentCountDownTime(kInsertAnsweredSeconds);
            detectDisplayBtnPressed();
        } else if (response == 1001) {
            // Skip: on to the next exam's page, nothing recorded.
            handOver({MoveWhen::always, MoveBy::tabMove});
        }
    });
}

GraphicsFacts::DisplayListInput HdmiViewController::detectionInput() const
{
    GraphicsFacts::DisplayListInput input;
    input.appleSilicon = appleSilicon();
    // Without device info, the main screen's width, height and PPI keep DisplayListInput's
    // defaults.
    if (const QObject *info = AppDelegate::shared() ? AppDelegate::shared()->deviceInfo() : nullptr) {
        input.mainWidth = info->property("ResolutionWidth").toInt();
        input.mainHeight = info->property("ResolutionHeight").toInt();
        input.mainPPI = info->property("PPI").toInt();
    }
    return input;
}

void HdmiViewController::detectDisplayBtnPressed()
{
    setRows({});
    // The report is read again: a monitor plugged since the screen loaded is in it only now.
    const int generation = ++m_generation;
    // Cleared only in showDetection, which runs only for the latest generation, so the flag stays
    // set until the newest detection ends.
    m_detecting = true;
    // Built on the GUI thread and captured by value, so the worker reads no screen state.
    const GraphicsFacts::DisplayListInput input = detectionInput();
    // Owned by the screen as at load: a detection that ends after the screen is gone delivers nothing.
    auto *watcher = new QFutureWatcher<HdmiDisplays::Detection>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // Only the latest detection is shown.
        if (generation == m_generation)
            showDetection(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([input] { return HdmiDisplays::detectNow(input); }));
}

void HdmiViewController::timeOut()
{
    // The count ran out while the display report was still being read: the tool has given no
    // answer in time, and the monitor is not to blame.
    if (m_detecting && isTesting()) {
        // The base time-out is skipped here, so the exam is recorded as "tool gave no answer"
        // rather than failed.
        ToolAnswer::recordNoAnswer(*this, QString::fromLatin1(HdmiDisplays::kReportTool));
        return;
    }
    ExamScreenFrame::timeOut();
}

void HdmiViewController::showDetection(const HdmiDisplays::Detection &detection)
{
    // Stops timeOut from blaming the tool from now on.
    m_detecting = false;
    m_displayArray = detection.displays;
    setRows(detection.rows);
    // The verdict is recorded here, once, and only for a test under way. Apple silicon tells HDMI
    // by the display report alone: without it nothing can be judged.
    if (detection.hdmiFound && isTesting())
        DoneButtonPressed();
    else if (!detection.reportRead && appleSilicon() && isTesting())
        ToolAnswer::recordNoAnswer(*this, QString::fromLatin1(HdmiDisplays::kReportTool));
    // Emitted after every delivered detection, whether or not a test is under way.
    emit displaysDetected();
}

void HdmiViewController::setRows(const QVariantList &rows)
{
    // Every call builds fresh items; an empty list sets the row count to 0 and empties the table.
    m_rows = rows;
    m_table->setRowCount(int(rows.size()));
    // Goes up to the current column count, so on Apple silicon the PPI cell is never built.
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < m_table->columnCount(); ++column)
            m_table->setItem(row, column,
                             new QTableWidgetItem(cellText(columnIdentifiers().at(column), rows.at(row).toMap())));
}

QString HdmiViewController::cellText(const QString &column, const QVariantMap &row) const
{
    if (column == QLatin1String("DisplayName"))
        return row.value(QStringLiteral("Display Name")).toString();
    if (column == QLatin1String("DisplayIcon"))
        return row.value(QStringLiteral("Display Icon")).toString();
    if (column == QLatin1String("isHDMI")) // "YES", "NO" or "External", as the row holds it
        return row.value(QStringLiteral("Is HDMI")).toString();
    if (column == QLatin1String("Resolution")) {
        // Apple silicon shows the width field alone; elsewhere a width of 1920 and a height of
        // 1080 give "1920 * 1080".
        if (appleSilicon())
            return row.value(QStringLiteral("Resolution Width")).toString();
        return QStringLiteral("%1 * %2").arg(row.value(QStringLiteral("Resolution Width")).toString(),
                                            row.value(QStringLiteral("Resolution Height")).toString());
    }
    if (column == QLatin1String("PPI") && !appleSilicon())
        return row.value(QStringLiteral("PPI")).toString();
    // Also returned for PPI on Apple silicon and for any identifier not listed above.
    return QString();
}
