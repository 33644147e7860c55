/*
 * Builds the machine summary used by the store code and price summary pages: a form of five
 * selectable value rows and two dark framed status panels, each holding an image and a text label.
 * fill reads the rows from the application delegate's device information properties and disk
 * information and formats capacity, memory and processor through TradeInRules. fill touches only
 * the five machine rows; the status panels are exposed through their image and label members.
 */
#include "tradein/machine_summary_panel.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "probes/disk_info.h"
#include "tradein/tradein_rules.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Values can be selected with the mouse so they can be copied; the caption is passed to the form
// as plain text.
QLabel *addRow(QFormLayout *form, const QString &name, const char *objectName)
{
    auto *value = new QLabel;
    value->setObjectName(QLatin1String(objectName));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(name, value);
    return value;
}

// WA_StyledBackground is needed for a plain QWidget to paint its style sheet background. The
// object-name selector confines the frame rule to the frame itself, while every label inside is
// drawn white.
QWidget *framedStatus(QWidget *parent, const char *objectName, QLabel *&image, QLabel *&label)
{
    auto *frame = new QWidget(parent);
    frame->setObjectName(QLatin1String(objectName));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("#%1 { background-color: rgb(64, 64, 64); border: 1px solid rgb(211, 211, 211); }"
                                        " QLabel { color: white; }")
                             .arg(QLatin1String(objectName)));
    auto *row = new QHBoxLayout(frame);
    image = new QLabel(frame);
    image->setFixedSize(40, 40);
    // The image is always drawn scaled into 40 by 40, and the text label takes the remaining
    // width.
    image->setScaledContents(true);
    label = new QLabel(frame);
    row->addWidget(image);
    row->addWidget(label, 1);
    return frame;
}

} // namespace

MachineSummaryPanel::MachineSummaryPanel(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // The captions in the examined Mac's language.
    ModelLabel = addRow(form, CustomUtil::localizedString(QStringLiteral("Model")), "ModelLabel");
    CapacityLabel = addRow(form, CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_DISK_CAPACITY")), "CapacityLabel");
    SerialLabel = addRow(form, CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_SERIAL_NUMBER")), "SerialLabel");
    RamLabel = addRow(form, CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_RAM_CAPACITY")), "RamLabel");
    CpuLabel = addRow(form, CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_CPU_MODEL")), "CpuLabel");
    layout->addLayout(form);
    ViewForUntestedExams = framedStatus(this, "ViewForUntestedExams", TestStatusImage, TestStatusLabel);
    ViewForUncheckedExterior = framedStatus(this, "ViewForUncheckedExterior", ExteriorStatusImage, ExteriorStatusLabel);
    layout->addWidget(ViewForUntestedExams);
    layout->addWidget(ViewForUncheckedExterior);
}

void MachineSummaryPanel::fill()
{
    // With no delegate or no device information, every text is empty. A disk object that is not a
    // getDiskInfo gives an empty capacity list.
    const AppDelegate *app = AppDelegate::shared();
    const QObject *info = app ? app->deviceInfo() : nullptr;
    const auto text = [info](const char *name) { return info ? info->property(name).toString() : QString(); };
    const auto *disks = app ? qobject_cast<const getDiskInfo *>(app->diskInfo()) : nullptr;
    ModelLabel->setText(text("ModelNameFromWeb"));
    CapacityLabel->setText(TradeInRules::capacityText(disks ? disks->ModelCapacity() : QVariantList()));
    RamLabel->setText(TradeInRules::memoryText(text("sysPhysicalMemory")));
    SerialLabel->setText(text("sysSerialNumber"));
    // The processor count falls back to 0 when there is no device information.
    CpuLabel->setText(TradeInRules::cpuText(text("sysProcessorName"),
                                            info ? info->property("sysProcessorCount").toLongLong() : 0,
                                            text("sysProcessorSpeed")));
}
