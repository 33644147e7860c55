/*
 * Shared helpers of the two battery report screens. make builds the empty read-only two-column
 * table, and fill then sizes it to the rows, setting a localised title and a value text in each.
 * postExtras builds the extras body from the report and the run state, sends it and hands the body
 * back for logging.
 */
#include "exams/power/battery_table.h"

#include "app/custom_util.h"
#include "service/test_log.h"
#include "shell/run_state.h"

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
    // Setting the row count first drops rows left from an earlier fill. The table takes ownership
    // of each item given to setItem.
    table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(CustomUtil::langStr(rows[i].titleKey)));
        table->setItem(i, 1, new QTableWidgetItem(BatteryInformation::displayText(rows[i].value)));
    }
}

QVariantMap postExtras(const ZVSystemKitBatteryReport &report, QObject *context)
{
    const QVariantMap body =
        BatteryInformation::extrasBody(report, RunState::examToken(), RunState::serialNumber());
    // The reply is of no interest.
    TestLog::postExtras(body, context);
    return body;
}

} // namespace BatteryTable
