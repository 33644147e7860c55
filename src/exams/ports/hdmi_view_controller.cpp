#include "exams/ports/hdmi_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/ports/port_facts.h"
#include "probes/graphics_report.h"
#include "service/quenvo_log_sender.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The count the operator gets after answering the insert sheet.
constexpr int kInsertAnsweredSeconds = 15;

const QStringList &columnIdentifiers()
{
    static const QStringList identifiers{QStringLiteral("DisplayName"), QStringLiteral("DisplayIcon"),
                                         QStringLiteral("isHDMI"), QStringLiteral("Resolution"),
                                         QStringLiteral("PPI")};
    return identifiers;
}

// Runs `work` on a thread of its own and hands its result to `deliver` on the main thread, unless
// `receiver` is gone by then.
template <typename Result>
void inBackground(QObject *receiver, std::function<Result()> work, std::function<void(const Result &)> deliver)
{
    QPointer<QObject> guard(receiver);
    QThread *thread = QThread::create([guard, work = std::move(work), deliver = std::move(deliver)] {
        Result result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, deliver, result] {
                if (guard)
                    deliver(result);
            },
            Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace

HdmiViewController::HdmiViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::hdmi()->key(), ExamItem::hdmi()->name(), parent),
      m_tableTitle(new QLabel(this)),
      m_table(new QTableWidget(0, int(columnIdentifiers().size()), this)),
      m_detectButton(new QPushButton(this))
{
    CycleOptions &cycle = cycleOptions();
    cycle.showsNotAvailable = true;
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
    connect(m_detectButton, &QPushButton::clicked, this, &HdmiViewController::detectDisplayBtnPressed);
}

bool HdmiViewController::appleSilicon() const
{
    const QObject *info = AppDelegate::shared() ? AppDelegate::shared()->deviceInfo() : nullptr;
    return info && info->property("sysProcessorName").toString().contains(QLatin1String("Apple"));
}

void HdmiViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    m_tableTitle->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_CONNECTED_MONITOR")));
    const QStringList headers{CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_COLUMN_NAME")),
                              QStringLiteral("Icon"), QStringLiteral("HDMI"),
                              CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_COLUMN_RESOLUTION")),
                              QStringLiteral("PPI")};
    m_table->setHorizontalHeaderLabels(headers);
    // Apple silicon has no density to show.
    if (appleSilicon())
        m_table->setColumnCount(int(columnIdentifiers().size()) - 1);
    m_detectButton->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HDMI_DETECT")));
    m_displayArray.clear();
    runCommandToGetDisplayInfo();
}

void HdmiViewController::runCommandToGetDisplayInfo()
{
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("system_profiler -json SPDisplaysDataType for m1 GPU"), 1u);
    inBackground<QByteArray>(this, HdmiDisplays::readDisplayReport, [this](const QByteArray &report) {
        TESSIV_CONSOLE(QString::fromUtf8(report));
        const std::optional<QJsonArray> displays = GraphicsFacts::displaysOfFirstGpu(report);
        m_displayArray = displays ? displays->toVariantList() : QVariantList();
        emit displayInfoRead();
    });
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
    if (PortFacts::modelLacksPort(QStringLiteral("HDMI"))) {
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
    m_detecting = true;
    const GraphicsFacts::DisplayListInput input = detectionInput();
    inBackground<HdmiDisplays::Detection>(
        this, [input] { return HdmiDisplays::detect(HdmiDisplays::readDisplayReport(), input); },
        [this, generation](const HdmiDisplays::Detection &detection) {
            // Only the latest detection is shown.
            if (generation == m_generation)
                showDetection(detection);
        });
}

void HdmiViewController::showDetection(const HdmiDisplays::Detection &detection)
{
    m_detecting = false;
    m_displayArray = detection.displays;
    setRows(detection.rows);
    // The pass is recorded here, once, and only for a test under way.
    if (detection.hdmiFound && isTesting())
        DoneButtonPressed();
    emit displaysDetected();
}

void HdmiViewController::setRows(const QVariantList &rows)
{
    m_rows = rows;
    m_table->setRowCount(int(rows.size()));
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
    if (column == QLatin1String("isHDMI"))
        return row.value(QStringLiteral("Is HDMI")).toString();
    if (column == QLatin1String("Resolution")) {
        if (appleSilicon())
            return row.value(QStringLiteral("Resolution Width")).toString();
        return QStringLiteral("%1 * %2").arg(row.value(QStringLiteral("Resolution Width")).toString(),
                                            row.value(QStringLiteral("Resolution Height")).toString());
    }
    if (column == QLatin1String("PPI") && !appleSilicon())
        return row.value(QStringLiteral("PPI")).toString();
    return QString();
}
