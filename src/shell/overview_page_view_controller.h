#pragma once
// The overview page shown after a successful sign-in: what the program knows of the machine
// (name, system, serial number, model, memory, processor, graphics, battery, disks) and one Start
// button that opens the main split view. The rows are read once, when the page is made.
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;
class ZVSystemKitBatteryReport;

// The facts the page shows and the inventory post sends.
struct OverviewFacts
{
    QString sysName, sysOSVersion, sysSerialNumber, sysModelID, modelNameFromWeb;
    QString sysPhysicalMemory, sysProcessorName, graphicCardModelName;
    qint64 sysProcessorCount = 0;
    QVariant graphicCardMemory; // invalid when unknown
    bool hasBattery = false;
    std::optional<double> batteryHealth; // 0..1
    std::optional<qint64> batteryCycleCount;
    int produceYear = 0;
    QStringList mountPaths;      // per volume
    QStringList diskModels;      // per disk
    QVariantList volumeCapacity; // per volume: [free, total]
    QVariantList modelCapacity;
};

// One row of the page: its title's key and its value.
struct OverviewRow
{
    QString key;
    QString value;
};

namespace OverviewRows {

// The rows: the machine's name, system, serial number, model identifier and name, memory,
// processor, graphics and video memory; battery health and cycle count when the Mac has a
// battery; then per volume a disk model row (only when the volume is not below the previous
// disk's) and a capacity row. The title keys are those of the strings tables; a value "" is shown
// as unknown.
QList<OverviewRow> build(const OverviewFacts &facts);
// The title a row key shows ("LOCALIZE_" keys through the language tables), and a row's title.
QString titleText(const QString &key);
QString titleText(const OverviewRow &row);
// The body of the inventory post: {"data": {...}} with eight keys; missing values are sent empty.
QVariantMap inventoryBody(const OverviewFacts &facts);

} // namespace OverviewRows

class OverviewPageViewController : public QWidget
{
    Q_OBJECT
public:
    explicit OverviewPageViewController(QWidget *parent = nullptr);
    ~OverviewPageViewController() override;

    // The facts of the application's device and disk information and a fresh battery report.
    static OverviewFacts currentFacts(const ZVSystemKitBatteryReport *battery);

    QPushButton *StartButton() const { return m_startButton; }
    QTableWidget *InfoTable() const { return m_infoTable; }
    const QStringList &InfoTitleArray() const { return m_infoTitleArray; }
    const QStringList &InfoArray() const { return m_infoArray; }

    // Opens the main split view in place of the page.
    void StartButtonPressed();
    // Posts the machine summary to the maker's inventory endpoint (nothing in the program calls it).
    void postDataForInventory();

    // Where Start leads; by default the main split view. Tests may replace it.
    using PageFactory = std::function<QWidget *()>;
    static void setSplitViewFactory(PageFactory factory);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadRows();

    std::unique_ptr<ZVSystemKitBatteryReport> m_batteryReport;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_startButton = nullptr;
    QTableWidget *m_infoTable = nullptr;
    QStringList m_infoTitleArray;
    QStringList m_infoArray;
};
