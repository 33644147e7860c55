/*
 * Gathers the machine's facts into OverviewFacts and uses them for both the overview table and the
 * inventory upload. currentFacts reads the device and disk probes held by AppDelegate, plus the
 * page's battery report. OverviewRows::build maps those facts to keyed rows, and loadRows
 * translates the keys and writes the rows into the table from the constructor. The Start button,
 * or Return or Enter, replaces the page with a split view made by the factory set through
 * setSplitViewFactory, or a default SplitViewController. postDataForInventory sends the raw facts
 * as JSON and only logs the answer.
 */
#include "shell/overview_page_view_controller.h"

#include <QHeaderView>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "probes/battery_report.h"
#include "probes/disk_info.h"
#include "probes/get_info.h"
#include "service/quenvo_log_sender.h"
#include "service/requests_under_way.h"
#include "service/service_config.h"
#include "shell/shell_style.h"
#include "shell/split_view_controller.h"
#include "shell/window_furniture.h"

namespace {

// The request address is this base and the path joined directly, so the base must end with a
// slash.
constexpr const char *kInventoryBase = "https://inventory.tessiv-exam.example/";
constexpr const char *kInventoryPath = "api/change/device/spec";

void log(const QString &message, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(message, level);
}

QString unknownText()
{
    return CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_UNKNOWN"));
}

QString orUnknown(const QString &value)
{
    return value.isEmpty() ? unknownText() : value;
}

OverviewPageViewController::PageFactory &splitViewFactory()
{
    // A function-local static shared by every instance, so a factory set once applies to each
    // later Start press on any overview page.
    static OverviewPageViewController::PageFactory factory;
    return factory;
}

} // namespace

namespace OverviewRows {

QList<OverviewRow> build(const OverviewFacts &f)
{
    // Rows carry a localization key rather than a title; titleText chooses the lookup later. In
    // the CPU row, the chained arg calls fill the lowest-numbered marker first, so the template
    // must number the name's marker below the core count's.
    QList<OverviewRow> rows{
        {QStringLiteral("LOCALIZE_COMMON_SYSTEM_COMPUTER_NAME"), orUnknown(f.sysName)},
        {QStringLiteral("LOCALIZE_COMMON_SYSTEM_OS_VERSION"), orUnknown(f.sysOSVersion)},
        {QStringLiteral("LOCALIZE_COMMON_SERIAL_NUMBER"), orUnknown(f.sysSerialNumber)},
        {QStringLiteral("LOCALIZE_COMMON_SYSTEM_MODEL_ID"), orUnknown(f.sysModelID)},
        {QStringLiteral("LOCALIZE_COMMON_MODEL_NAME"), orUnknown(f.modelNameFromWeb)},
        {QStringLiteral("LOCALIZE_COMMON_RAM_CAPACITY"), QStringLiteral("%1 GB").arg(f.sysPhysicalMemory)},
        {QStringLiteral("LOCALIZE_COMMON_CPU_MODEL"),
         CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_CPU_CORES"))
             .arg(orUnknown(f.sysProcessorName))
             .arg(f.sysProcessorCount)},
        {QStringLiteral("LOCALIZE_COMMON_GPU_MODEL"), orUnknown(f.graphicCardModelName)},
        {QStringLiteral("LOCALIZE_COMMON_VRAM"),
         f.graphicCardMemory.isValid() ? QStringLiteral("%1 MB").arg(f.graphicCardMemory.toString()) : unknownText()},
    };

    // A Mac without a battery (a desktop) has no battery rows: a health it does not have would be
    // a wrong value.
    if (f.hasBattery) {
        // Health is shown with one decimal: for example, 87.46 becomes "87.5 %". A missing health
        // shows the unknown text.
        rows.append({QStringLiteral("Battery_Health_Info"),
                     f.batteryHealth ? QStringLiteral("%1 %").arg(*f.batteryHealth, 0, 'f', 1) : unknownText()});
        rows.append({QStringLiteral("Cycle_Count_Info"),
                     f.batteryCycleCount ? QString::number(*f.batteryCycleCount) : unknownText()});
    }

    // Volumes in order; a disk model row for each volume that is not below the previous disk's
    // path, then the volume's capacity row. Models are taken by disk, in order, and never past the
    // end of their list.
    QString rememberedPath;
    // nextModel advances once per disk row, even when no model was left for it, so a later disk
    // never reuses an earlier model.
    qsizetype nextModel = 0;
    for (qsizetype i = 0; i < f.mountPaths.size(); ++i) {
        const QString path = f.mountPaths.at(i);
        // Example with paths "/A", "/A/B" and "/C": "/A" opens the first disk row. "/A/B" contains
        // "/A", so it gets only a capacity row. "/C" does not contain "/A", so it takes the second
        // model and becomes the remembered path.
        if (i == 0 || !path.contains(rememberedPath)) {
            QString model;
            // Past the end of the model list, the first volume gets the no-model text and any
            // later disk gets an empty model, which orUnknown shows as unknown.
            if (nextModel < f.diskModels.size())
                model = f.diskModels.at(nextModel);
            else if (i == 0)
                model = CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_NO_MODEL_NAME"));
            ++nextModel;
            rememberedPath = path;
            rows.append({QStringLiteral("Disk_Model_Name"), orUnknown(model)});
        }
        // Each capacity entry is a list of free space, then total space. A missing entry or
        // element shows as unknown instead of failing.
        const QVariantList capacity = i < f.volumeCapacity.size() ? f.volumeCapacity.at(i).toList() : QVariantList();
        const QString free = capacity.size() > 0 ? capacity.at(0).toString() : QString();
        const QString total = capacity.size() > 1 ? capacity.at(1).toString() : QString();
        rows.append({QStringLiteral("LOCALIZE_COMMON_DISK_CAPACITY"),
                     QStringLiteral("%1: %2 / %3: %4")
                         .arg(CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_FREE_SPACE")), orUnknown(free),
                              CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_TOTAL_SPACE")), orUnknown(total))});
    }
    return rows;
}

// Keys starting with LOCALIZE go through langStr and the rest through localizedString, because the
// row keys mix both kinds.
QString titleText(const QString &key)
{
    return key.startsWith(QLatin1String("LOCALIZE")) ? CustomUtil::langStr(key) : CustomUtil::localizedString(key);
}

QString titleText(const OverviewRow &row)
{
    return titleText(row.key);
}

// Missing values are sent as empty strings rather than left out, so every key is always present;
// for example, a produceYear of 0 sends year as an empty string.
QVariantMap inventoryBody(const OverviewFacts &f)
{
    // Only the first model capacity is sent. Battery health goes out with six decimals (87.5 as
    // "87.500000"). The cpu text uses a fixed English "Cores" instead of the table's localized
    // template.
    const QVariantMap data{
        {QStringLiteral("memory"), f.sysPhysicalMemory},
        {QStringLiteral("serial_num"), f.sysSerialNumber},
        {QStringLiteral("capacity"), f.modelCapacity.isEmpty() ? QVariant(QString()) : f.modelCapacity.first()},
        {QStringLiteral("year"), f.produceYear > 0 ? QVariant(f.produceYear) : QVariant(QString())},
        {QStringLiteral("cpu"), QStringLiteral("%1 %2 Cores").arg(f.sysProcessorName).arg(f.sysProcessorCount)},
        {QStringLiteral("battery_cyclecount"),
         f.batteryCycleCount ? QVariant(*f.batteryCycleCount) : QVariant(QString())},
        {QStringLiteral("battery_health"),
         f.batteryHealth ? QVariant(QString::number(*f.batteryHealth, 'f', 6)) : QVariant(QString())},
        {QStringLiteral("vga"), f.graphicCardModelName},
    };
    // The facts sit under a single data key at the top level.
    return {{QStringLiteral("data"), data}};
}

} // namespace OverviewRows

OverviewPageViewController::OverviewPageViewController(QWidget *parent) : QWidget(parent)
{
    // The battery report is made once and reused by every fact gathering; currentFacts treats a
    // null report as having no battery.
    m_batteryReport = ZVSystemKitBatteryReport::initWithMasterPort(0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    m_titleLabel = new QLabel(CustomUtil::localizedString(QStringLiteral("Overview_Title")), this);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSize(22);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_titleLabel);

    m_infoTable = new QTableWidget(0, 2, this);
    m_infoTable->setObjectName(QStringLiteral("InfoTable"));
    m_infoTable->horizontalHeader()->hide();
    m_infoTable->verticalHeader()->hide();
    m_infoTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_infoTable->horizontalHeader()->setStretchLastSection(true);
    m_infoTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_infoTable->setSelectionMode(QAbstractItemView::NoSelection);
    // The table takes neither focus nor selection, which leaves keyboard focus to the page and its
    // Start button.
    m_infoTable->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_infoTable, 1);

    m_startButton = new QPushButton(this);
    m_startButton->setObjectName(QStringLiteral("StartButton"));
    paintShellButton(m_startButton, CustomUtil::localizedString(QStringLiteral("Start")), ShellColours::salmon(), 30);
    m_startButton->setMinimumHeight(56);
    m_startButton->setDefault(true);
    connect(m_startButton, &QPushButton::clicked, this, &OverviewPageViewController::StartButtonPressed);
    layout->addWidget(m_startButton, 0, Qt::AlignHCenter);
    m_startButton->setMinimumWidth(240);

    log(QStringLiteral("Overview did load"), 1);
    loadRows();
    setFocusPolicy(Qt::StrongFocus);
}

OverviewPageViewController::~OverviewPageViewController() = default;

OverviewFacts OverviewPageViewController::currentFacts(const ZVSystemKitBatteryReport *battery)
{
    OverviewFacts f;
    AppDelegate *app = AppDelegate::shared();
    // qobject_cast yields null when there is no delegate or the probe is of another type; the
    // facts then keep the values OverviewFacts starts with.
    if (auto *info = app ? qobject_cast<getInfo *>(app->deviceInfo()) : nullptr) {
        f.sysName = info->sysName();
        f.sysOSVersion = info->sysOSVersion();
        f.sysSerialNumber = info->sysSerialNumber();
        f.sysModelID = info->sysModelID();
        f.modelNameFromWeb = info->ModelNameFromWeb();
        f.sysPhysicalMemory = info->sysPhysicalMemory();
        f.sysProcessorName = info->sysProcessorName();
        f.sysProcessorCount = info->sysProcessorCount();
        f.graphicCardModelName = info->graphicCardModelName();
        f.graphicCardMemory = info->graphicCardMemory();
        f.produceYear = info->ProduceYear();
    }
    if (auto *disks = app ? qobject_cast<getDiskInfo *>(app->diskInfo()) : nullptr) {
        f.mountPaths = disks->hardDriveMountPath();
        f.diskModels = disks->hardDriveModel();
        f.volumeCapacity = disks->hardDriveCapacity();
        f.modelCapacity = disks->ModelCapacity();
    }
    // hasBattery is set only for a present battery. Health and cycle count are copied as the
    // report gives them and are tested again when rows and the body are built.
    if (battery && battery->isPresent()) {
        f.hasBattery = true;
        f.batteryHealth = battery->health();
        f.batteryCycleCount = battery->cycleCount();
    }
    return f;
}

void OverviewPageViewController::loadRows()
{
    // Both lists are cleared first, so a second call replaces the rows instead of adding to them.
    m_infoTitleArray.clear();
    m_infoArray.clear();
    for (const OverviewRow &row : OverviewRows::build(currentFacts(m_batteryReport.get()))) {
        m_infoTitleArray.append(OverviewRows::titleText(row));
        m_infoArray.append(orUnknown(row.value));
    }
    // The two parallel lists always grow together, so each table row gets both its title and its
    // value.
    m_infoTable->setRowCount(int(m_infoTitleArray.size()));
    for (int row = 0; row < m_infoTitleArray.size(); ++row) {
        m_infoTable->setItem(row, 0, new QTableWidgetItem(m_infoTitleArray.at(row)));
        m_infoTable->setItem(row, 1, new QTableWidgetItem(m_infoArray.at(row)));
    }
}

void OverviewPageViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_infoTable->viewport()->update();
    m_startButton->setFocus();
}

void OverviewPageViewController::keyPressEvent(QKeyEvent *event)
{
    // Both the main Return key and the keypad Enter key start, and the event goes no further;
    // other keys go to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        StartButtonPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverviewPageViewController::setSplitViewFactory(PageFactory factory)
{
    // Replaces the shared factory; an empty function brings back the default SplitViewController.
    splitViewFactory() = std::move(factory);
}

void OverviewPageViewController::StartButtonPressed()
{
    // "SegueToSplitView": the main split view takes the page's place; full screen is left.
    QWidget *splitView = splitViewFactory() ? splitViewFactory()() : new SplitViewController;
    // The window is taken before the segue, because after the replacement this page may no longer
    // be inside it.
    QWidget *window = this->window();
    ReplaceSegue::perform(this, splitView);
    WindowFurniture::leaveFullScreenAndFit(window);
}

void OverviewPageViewController::postDataForInventory()
{
    // The body is built from freshly gathered facts, not from the table, so it carries raw values
    // without any unknown texts.
    const QByteArray json =
        QJsonDocument::fromVariant(OverviewRows::inventoryBody(currentFacts(m_batteryReport.get())))
            .toJson(QJsonDocument::Indented);
    log(QStringLiteral("post inventory data: %1").arg(QString::fromUtf8(json)), 1);

    QNetworkRequest request(QUrl(QString::fromLatin1(kInventoryBase) + QLatin1String(kInventoryPath)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setSslConfiguration(ServiceConfig::sslConfiguration());
    // A client is made for each request, with this page as context; the finish handler releases
    // both the reply and the client.
    QNetworkAccessManager *manager = RequestsUnderWay::newClient(this);
    QNetworkReply *reply = manager->post(request, json);
    // Only the result field chooses the log line. -1 and 0 are known answers, and -2 is a failed
    // update. Anything else, including a missing field or a body that is not JSON, is logged with
    // the result and Status texts at level 2.
    RequestsUnderWay::whenFinished(reply, this, [reply, manager] {
        const QByteArray body = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        log(QStringLiteral("postDataForInventiory response : %1").arg(status), 1);
        const QVariantMap answer = QJsonDocument::fromJson(body).toVariant().toMap();
        const QVariant result = answer.value(QStringLiteral("result"));
        if (result.isValid() && result.toInt() == -1 && result.canConvert<int>())
            log(QStringLiteral("post inventory data result -1. No such serial number."), 2);
        else if (result.isValid() && result.toInt() == 0 && result.canConvert<int>())
            log(QStringLiteral("post inventory data result 0"), 1);
        else if (result.isValid() && result.toInt() == -2)
            log(QStringLiteral("post inventory data result -2. Update Failed!"), 2);
        else
            log(QStringLiteral("post inventory data unhandled result: %1, status: %2")
                    .arg(result.toString(), answer.value(QStringLiteral("Status")).toString()),
                2);
        // Both objects are released with deleteLater, so they are deleted only after the handler
        // has returned to the event loop.
        reply->deleteLater();
        manager->deleteLater();
    });
}
