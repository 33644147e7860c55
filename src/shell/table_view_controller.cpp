/*
 * Keeps the side exam list and records exam verdicts. The static recorder writes a mark into
 * CheckKeys, posts "arrayUpdated" for the list, uploads the result as request type 14 and stores
 * it in ExamResult. Uploads for one exam go through a per-exam queue, and a refused upload raises
 * an alert through ShellAlerts. The list builds or refills its rows from allKeys and checkKeys,
 * turns a selection into a TabNumber request posted as "tabUpdated", and follows
 * "SelectedRowUpdated" and "enableTable"; while the side-list lock is on, a selection goes back to
 * the row last shown.
 */
#include "shell/table_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/notification_center.h"
#include "service/api_error.h"
#include "service/custom_api.h"
#include "service/quenvo_log_sender.h"
#include "shell/exam_run_rules.h"
#include "shell/run_state.h"
#include "shell/shell_alerts.h"
#include "shell/tab_view_controller.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHash>
#include <QListWidget>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <optional>

using namespace ExamRunRules;

namespace {

// The context of the recorder's replies: lives on the main thread for the whole program.
QObject *recorderContext()
{
    // The object is made once, on first use from any thread, and moved to the main thread so that
    // the recorder's reply callbacks run there.
    static QObject *context = [] {
        auto *o = new QObject;
        o->moveToThread(QCoreApplication::instance()->thread());
        return o;
    }();
    return context;
}

QString localizedOrKey(const QString &key)
{
    // An empty translation falls back to the key itself, so an untranslated "ResultPage" row reads
    // "ResultPage".
    const QString text = CustomUtil::localizedString(key);
    return text.isEmpty() ? key : text;
}

// The result uploads of each exam not yet answered, oldest first. Each request goes over a
// connection of its own, so two sent together may arrive in either order; one exam's results go
// out one after another, each once the one before it is answered (or failed), so the service
// keeps the mark recorded last.
struct ResultUploads
{
    QMutex lock;
    // Exam code -> its unanswered request bodies; the first one is in flight. An exam with nothing
    // waiting has no entry.
    QHash<qint64, QList<QVariantMap>> waiting;
};

ResultUploads &resultUploads()
{
    static ResultUploads uploads;
    return uploads;
}

void sendFirstResultOf(qint64 code, const QVariantMap &body)
{
    // Runs when a reply arrives or the request fails: it drops the answered body, then either
    // removes the exam's entry or takes the next body to send.
    const auto replied = [code](const QVariant &reply, const QVariant &identifier) {
        std::optional<QVariantMap> next;
        {
            ResultUploads &uploads = resultUploads();
            QMutexLocker guard(&uploads.lock);
            QList<QVariantMap> &queue = uploads.waiting[code];
            if (!queue.isEmpty())
                queue.removeFirst();
            // An empty queue is removed, so the next uploadResult for this exam finds a queue of
            // one and sends at once.
            if (queue.isEmpty())
                uploads.waiting.remove(code);
            else
                next = queue.first();
        }
        // The next result goes before a refusal's alert can hold the main thread.
        if (next)
            sendFirstResultOf(code, *next);
        TableViewController::updateAPIReplied(reply, identifier);
    };
    // `body` is also passed as the identifier, so the reply handler can read the exam from its
    // EXAM_ITEMS.
    CustomAPI::postToServerWithType(14, body, recorderContext(), replied, body);
}

// Uploads one result (request type 14) and keeps it in ExamResult.
void uploadResult(qint64 code, int mark)
{
    const QVariantMap body = singleResultBody(code, mark, RunState::examToken(), RunState::serialNumber());
    bool sendNow = false;
    {
        ResultUploads &uploads = resultUploads();
        QMutexLocker guard(&uploads.lock);
        QList<QVariantMap> &queue = uploads.waiting[code];
        queue.append(body);
        // A body is sent here only when it finds the queue empty; later ones wait for the reply
        // chain. For example, if passed and then failed are recorded together, failed is queued
        // and sent only once passed has been answered.
        sendNow = queue.size() == 1;
    }
    if (sendNow)
        sendFirstResultOf(code, body);
    // ExamResult takes the mark at once, before any reply, and a refusal leaves it in place.
    RunState::setExamResult(QString::number(code), mark);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Recorder

qint64 TableViewController::examIDOfString(const QString &examKey)
{
    // Codes of zero or below count as no exam, so -1 is the only "no code" value returned.
    const qint64 code = ExamItem::identifierOf(examKey);
    return code > 0 ? code : -1;
}

void TableViewController::record(const QString &examKey, int mark)
{
    const qint64 code = examIDOfString(examKey);
    // A key outside the side list is still uploaded; only its list mark is skipped.
    const qsizetype row = RunState::allKeys().indexOf(examKey);
    if (row >= 0)
        RunState::setCheckKey(row, mark);
    // A verdict is announced before its upload, while not available is announced only afterwards,
    // once ExamResult holds the mark.
    if (mark != markNotAvailable)
        NotificationCenter::defaultCenter().post(QStringLiteral("arrayUpdated"));
    if (code != -1)
        uploadResult(code, mark);
    if (mark == markNotAvailable)
        NotificationCenter::defaultCenter().post(QStringLiteral("arrayUpdated"));
}

void TableViewController::checkbox(const QString &examKey)
{
    record(examKey, markPassed);
}

void TableViewController::failbox(const QString &examKey)
{
    record(examKey, markFailed);
}

void TableViewController::NotAvailableBox(const QString &examKey)
{
    record(examKey, markNotAvailable);
}

void TableViewController::NotTestedBox(const QString &examKey)
{
    // Only the list's mark starts again: the verdict held in ExamResult stays, and nothing is sent.
    const qsizetype row = RunState::allKeys().indexOf(examKey);
    // setCheckKey returns false for a row outside checkKeys, and in that case no refresh is
    // posted.
    if (row >= 0 && RunState::setCheckKey(row, markNotTested))
        NotificationCenter::defaultCenter().post(QStringLiteral("arrayUpdated"));
}

void TableViewController::updateAPIReplied(const QVariant &reply, const QVariant &identifier)
{
    // A successful reply ends here with no alert; only a refusal or a failure is shown.
    if (ApiError::succeeded(reply))
        return;
    const QVariant result = reply.toMap().value(QStringLiteral("RESULT"));
    const QString shown = result.isValid() ? result.toString() : QStringLiteral("(null)");
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("API Error: %1, show alert").arg(shown), 3);
    // A single result is not sent again: the full upload of the result page carries it.
    const QVariantList items = identifier.toMap().value(QStringLiteral("EXAM_ITEMS")).toList();
    // The exam comes from the first EXAM_ITEMS entry of the sent body, or 0 without one; if no
    // exam item matches, the alert names the number instead.
    const qint64 code = items.isEmpty() ? 0 : items.first().toMap().value(QStringLiteral("ITEM_ID")).toLongLong();
    const ExamItem *item = ExamItem::examItemOfKey(ExamItem::keyOf(code));
    const QString notSent = CustomUtil::langStr(QStringLiteral("LOCALIZE_RESULT_NOT_SAVED"))
                                .arg(item ? item->name() : QString::number(code))
        + QLatin1Char(' ') + CustomUtil::langStr(QStringLiteral("LOCALIZE_RESULT_NOT_RESENT"));
    // The alert waits behind any open one, so refusals for several exams are shown one after
    // another.
    ShellAlerts::show({CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_WARN_TITLE_API_FAILED")),
                       ApiError::getErrorStringFromResponse(ApiError::resultCodeOrFailure(reply))
                           + QLatin1Char('\n') + notSent,
                       CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK"))});
}

QIcon TableViewController::markIcon(const QString &imageName)
{
    static QHash<QString, QIcon> cache;
    if (imageName.isEmpty())
        return QIcon();
    const auto found = cache.constFind(imageName);
    if (found != cache.cend())
        return *found;

    // Each name is drawn once at 40×40 and cached for the life of the program; the list shows it
    // at 20×20.
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Grey is used for any name other than the three known ones; the three fills are the same as
    // ShellColours green, salmon and blue.
    QColor fill(180, 180, 180);
    if (imageName == QLatin1String("pass"))
        fill = QColor(143, 226, 149);
    else if (imageName == QLatin1String("fail"))
        fill = QColor(249, 129, 114);
    else if (imageName == QLatin1String("NotAvailableIcon"))
        fill = QColor(69, 165, 224);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(3, 3, 34, 34));
    QPen pen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (imageName == QLatin1String("pass")) {
        p.drawPolyline(QPolygonF({QPointF(11, 20.5), QPointF(17.5, 27), QPointF(29, 14)}));
    } else if (imageName == QLatin1String("fail")) {
        p.drawLine(QPointF(13, 13), QPointF(27, 27));
        p.drawLine(QPointF(27, 13), QPointF(13, 27));
    } else if (imageName == QLatin1String("NotAvailableIcon")) {
        p.drawLine(QPointF(12, 20), QPointF(28, 20));
    } else {
        // Any other name gets a white disc 22 wide inside the 34-wide grey one, which leaves a
        // grey ring 6 wide.
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(9, 9, 22, 22));
    }
    p.end();
    const QIcon icon(pixmap);
    cache.insert(imageName, icon);
    return icon;
}

// ---------------------------------------------------------------------------------------------
// The list

TableViewController::TableViewController(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_menuTable = new QListWidget(this);
    m_menuTable->setObjectName(QStringLiteral("menuTable"));
    m_menuTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_menuTable->setIconSize(QSize(20, 20));
    m_menuTable->setUniformItemSizes(false);
    m_menuTable->setFrameShape(QFrame::NoFrame);
    // The selected row: a rounded rectangle inset by 2 points, dark grey fill and stroke.
    m_menuTable->setStyleSheet(QStringLiteral(
        "QListWidget { background: white; outline: 0; }"
        "QListWidget::item { color: black; padding-left: 6px; }"
        "QListWidget::item:selected { background: rgb(102,102,102); color: white;"
        " border: 1px solid rgb(77,77,77); border-radius: 2px; margin: 2px; }"));
    layout->addWidget(m_menuTable);

    // A translucent grey layer over the list shows that it is switched off; it lets mouse events
    // pass to the list below it.
    m_dimLayer = new QWidget(this);
    m_dimLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dimLayer->setStyleSheet(QStringLiteral("background: rgba(211,211,211,77);"));
    m_dimLayer->hide();

    // The rows are built before the selection signal is connected, and reloadRows blocks signals
    // in any case, so building the rows never requests a page.
    reloadRows();
    connect(m_menuTable, &QListWidget::itemSelectionChanged, this,
            &TableViewController::tableViewSelectionDidChange);
    // A click on the highlighted row whose page is not the one shown (another page took the host
    // without moving the highlight) shows its page again.
    connect(m_menuTable, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int row = m_menuTable->row(item);
        // Only a click on the row that is already highlighted is handled here, since a new row
        // comes through the selection change; under the lock the click is ignored.
        if (row != selectedRow() || RunState::lockPanel())
            return;
        const int page = TabViewController::getTabNumWithTableRowNew(row);
        // Nothing is requested when the row has no page or its page is already the one requested.
        if (page < 0 || page == RunState::tabNumber())
            return;
        m_shownRow = row;
        RunState::setTabNumber(page);
        NotificationCenter::defaultCenter().post(QStringLiteral("tabUpdated"));
    });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("SelectedRowUpdated"),
                       [this](const QVariantMap &) { setSelectedTableRow(); });
    center.addObserver(this, QStringLiteral("arrayUpdated"), [this](const QVariantMap &) { updateTable(); });
    center.addObserver(this, QStringLiteral("enableTable"),
                       [this](const QVariantMap &info) { enableTable(info); });
}

int TableViewController::numberOfRows() const
{
    return m_menuTable->count();
}

int TableViewController::selectedRow() const
{
    const QList<QListWidgetItem *> selected = m_menuTable->selectedItems();
    return selected.isEmpty() ? -1 : m_menuTable->row(selected.first());
}

bool TableViewController::isDimmed() const
{
    return !m_canEnable;
}

void TableViewController::reloadRows()
{
    // Blocking signals keeps clear() and the new rows from firing a selection change, which would
    // post a page request.
    const QSignalBlocker blocker(m_menuTable);
    m_menuTable->clear();
    const QStringList keys = RunState::allKeys();
    const QList<int> marks = RunState::checkKeys();
    // sideListRowCount decides how many keys become rows; updateTable compares against the same
    // count to choose between refilling and rebuilding.
    const int rows = sideListRowCount(keys.size());
    for (int row = 0; row < rows; ++row) {
        auto *item = new QListWidgetItem(m_menuTable);
        fillItem(item, row, keys.at(row), marks);
    }
}

void TableViewController::fillItem(QListWidgetItem *item, int row, const QString &key, const QList<int> &marks)
{
    const SideRowKind kind = sideRowKind(key);
    item->setData(RowKeyRole, key);
    item->setSizeHint(QSize(0, int(sideRowHeight(kind) + 0.5)));
    switch (kind) {
    case SideRowKind::separator:
        item->setFlags(Qt::NoItemFlags);
        item->setText(QString());
        // Refilling an existing row keeps its separator line rather than adding another.
        if (!m_menuTable->itemWidget(item)) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: rgb(225,225,225); background: transparent;"));
            m_menuTable->setItemWidget(item, line);
        }
        break;
    case SideRowKind::page: {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        item->setText(localizedOrKey(key));
        break;
    }
    case SideRowKind::hiddenPage:
        item->setText(QString());
        // Hidden rows keep their place, so row numbers stay equal to indices in allKeys.
        item->setHidden(true);
        break;
    case SideRowKind::exam: {
        const ExamItem *exam = ExamItem::examItemOfKey(key);
        item->setText(exam && !exam->name().isEmpty() ? exam->name() : localizedOrKey(key));
        // A row past the end of checkKeys has no mark of its own, so a placeholder value goes to
        // markImageName instead.
        const QString image = markImageName(row < marks.size() ? marks.at(row) : 0x7fff);
        item->setData(ImageNameRole, image);
        item->setIcon(markIcon(image));
        break;
    }
    }
}

void TableViewController::updateTable()
{
    const QStringList keys = RunState::allKeys();
    // A change in the row count rebuilds the list; otherwise the rows are refilled in place, which
    // keeps the selection and the separators.
    if (m_menuTable->count() != sideListRowCount(keys.size())) {
        reloadRows();
        return;
    }
    const QList<int> marks = RunState::checkKeys();
    for (int row = 0; row < keys.size() && row < m_menuTable->count(); ++row)
        fillItem(m_menuTable->item(row), row, keys.at(row), marks);
}

void TableViewController::tableViewSelectionDidChange()
{
    const int row = selectedRow();
    TESSIV_CONSOLE(QStringLiteral("notification: NSTableViewSelectionDidChangeNotification"));
    TESSIV_CONSOLE(QStringLiteral("self.menuTable selectedRow = %1").arg(row));
    // Under the lock the change is undone with signals blocked, so undoing it does not call this
    // method again.
    if (RunState::lockPanel()) {
        TESSIV_CONSOLE(QStringLiteral("tableViewSelectionDidChange but testDelegate.LockPanel == 1"));
        // A running keyboard or trackpad test owns the page: the highlight goes back to its row.
        const QSignalBlocker blocker(m_menuTable);
        m_menuTable->clearSelection();
        // When no row has been shown yet, or that row is out of range, the list is left with no
        // selection.
        if (m_shownRow >= 0 && m_shownRow < m_menuTable->count())
            m_menuTable->item(m_shownRow)->setSelected(true);
        return;
    }
    m_shownRow = row;
    // A row without a page stores -1, which the page host's updateTab ignores.
    RunState::setTabNumber(TabViewController::getTabNumWithTableRowNew(row));
    NotificationCenter::defaultCenter().post(QStringLiteral("tabUpdated"));
}

void TableViewController::setSelectedTableRow()
{
    const int row = RunState::selectedRow();
    // Nothing happens when the row is out of range or already highlighted; a separator row has no
    // flags, so it cannot take the highlight.
    if (row >= 0 && row < m_menuTable->count() && row != selectedRow()) {
        TESSIV_CONSOLE(QStringLiteral("setSelectedTableRow: %1").arg(row));
        QListWidgetItem *item = m_menuTable->item(row);
        if (!(item->flags() & Qt::ItemIsSelectable)) {
            TESSIV_CONSOLE(QStringLiteral("setSelectedTableRow failed for row: %1").arg(row));
            return;
        }
        // Selecting this way fires the selection signal, so a row chosen by the program also
        // requests its page through tableViewSelectionDidChange.
        m_menuTable->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
        m_menuTable->scrollToItem(item);
        return;
    }
    TESSIV_CONSOLE(QStringLiteral("setSelectedTableRow failed for row: %1").arg(row));
}

void TableViewController::enableTable(const QVariantMap &userInfo)
{
    // A notice without a "bool" entry reads as false and switches the list off.
    m_canEnable = userInfo.value(QStringLiteral("bool")).toBool();
    // Switched off, the list takes neither clicks nor keys: a trade-in holds the page host until
    // it gives the shell back. The rows stay selectable by the program ("SelectedRowUpdated").
    m_menuTable->setEnabled(m_canEnable);
    // The layer is outside the layout, so it is placed over the list again on every notice.
    m_dimLayer->setGeometry(m_menuTable->geometry());
    m_dimLayer->setVisible(!m_canEnable);
    m_dimLayer->raise();
}

void TableViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_dimLayer->setGeometry(m_menuTable->geometry());
}
