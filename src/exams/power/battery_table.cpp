#include "exams/power/battery_table.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "service/custom_api.h"
#include "service/quenvo_server_util.h"

#include <QHeaderView>
#include <QTableWidget>

namespace BatteryTable {

QTableWidget *make(QWidget *parent)
{
    auto *table = new QTableWidget(0, 2, parent);
    table->setObjectName(QStringLiteral("BatteryInfoTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("title"), QStringLiteral("content")});
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    return table;
}

void fill(QTableWidget *table, const QList<BatteryInformation::Row> &rows)
{
    table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(CustomUtil::langStr(rows[i].titleKey)));
        table->setItem(i, 1, new QTableWidgetItem(BatteryInformation::displayText(rows[i].value)));
    }
}

QVariantMap postExtras(const ZVSystemKitBatteryReport &report, QObject *context)
{
    AppDelegate *delegate = AppDelegate::shared();
    const QString token = delegate ? delegate->ExamToken() : QString();
    const QString serial = delegate && delegate->deviceInfo()
                             ? delegate->deviceInfo()->property("sysSerialNumber").toString()
                             : QString();
    const QVariantMap body = BatteryInformation::extrasBody(report, token, serial);
    CustomAPI::postToServerWithType(ServerAPITypeExamUpdate, body, context,
                                    CustomAPI::ReplyHandler([](const QVariant &, const QVariant &) {}), body);
    return body;
}

} // namespace BatteryTable
