#pragma once
// The side exam list of the main window, and the result recorder: the one road by which every
// test screen, the page host and the result page record a result. Recording a pass, a fail or a
// not-available mark sets the row's mark, redraws the list and the progress, uploads the single
// result (request type 14) and keeps it in ExamResult; a not-tested mark is only set on the list
// (ExamResult keeps the verdict, nothing is sent). One exam's uploads reach the service in the
// order they were recorded.
#include <QIcon>
#include <QString>
#include <QVariant>
#include <QWidget>

class QListWidget;
class QListWidgetItem;

class TableViewController : public QWidget
{
    Q_OBJECT
public:
    explicit TableViewController(QWidget *parent = nullptr);

    // ---- The recorder ----
    static void checkbox(const QString &examKey);
    static void failbox(const QString &examKey);
    static void NotAvailableBox(const QString &examKey);
    static void NotTestedBox(const QString &examKey);
    // The exam code of a key, -1 when the key is no exam.
    static qint64 examIDOfString(const QString &examKey);
    // Reply of every single-result upload: a refusal is logged and shown, never resent.
    static void updateAPIReplied(const QVariant &reply, const QVariant &identifier);

    // The picture of a mark's image name ("pass", "fail", "unchecked", "NotAvailableIcon").
    static QIcon markIcon(const QString &imageName);

    // ---- The list ----
    QListWidget *menuTable() const { return m_menuTable; }
    int numberOfRows() const;
    // The row the list shows as selected, -1 when none.
    int selectedRow() const;
    // Whether the list is dimmed, and deaf to clicks and keys, by "enableTable" {"bool": NO}.
    bool isDimmed() const;

    // Item data roles, for the views and tests.
    static constexpr int RowKeyRole = Qt::UserRole + 1;
    static constexpr int ImageNameRole = Qt::UserRole + 2;

    // Handlers of "SelectedRowUpdated", "arrayUpdated" and "enableTable".
    void setSelectedTableRow();
    void updateTable();
    void enableTable(const QVariantMap &userInfo);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reloadRows();
    void fillItem(QListWidgetItem *item, int row, const QString &key, const QList<int> &marks);
    void tableViewSelectionDidChange();
    static void record(const QString &examKey, int mark);

    QListWidget *m_menuTable = nullptr;
    QWidget *m_dimLayer = nullptr;
    int m_shownRow = -1; // the row whose selection was accepted last
    bool m_canEnable = true;
};
