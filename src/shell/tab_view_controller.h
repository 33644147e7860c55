#pragma once
// The page host: the right pane of the main split view, showing one page at a time (a test screen,
// the result, contact or warranty page, the evaluation page). It makes the pages the run needs,
// seeds ExamResult with not tested for every exam of the run, shows the page of TabNumber on
// "tabUpdated", and on its first appearance in a program run records not available for each
// exam the machine's model lacks. Closing its window (which ends the program) leaves the shown
// page as a page change does.
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QStackedWidget;
class PageViewController;

class TabViewController : public QWidget
{
    Q_OBJECT
public:
    // Makes the page of an identifier (an exam key of the key-to-screen table, "MicrophoneAndSpeaker",
    // "ContactPage", "WarrantyPage", "ResultPage" or "EvaluateWebView"); null when there is none.
    using PageMaker = std::function<QWidget *(const QString &identifier)>;

    // `screenKeys`: the key-to-screen table's keys in its order. Pages are made by `makePage`
    // (for every identifier the run keeps).
    TabViewController(const QStringList &screenKeys, PageMaker makePage, QWidget *parent = nullptr);
    ~TabViewController() override;

    // ---- Program-wide look-ups over the pages of the last host that loaded ----
    static QStringList TabItemArray();
    // Side-list row -> page number, -1 when the row has no page.
    static int getTabNumWithTableRowNew(int row);
    // Page identifier -> page number, -1 when none (the audio exams' keys are not mapped).
    static int getTabNumWithIdentifier(const QString &identifier);
    // The key's index in allKeys, -1 when absent.
    static qsizetype getTableRowWithIdentifier(const QString &key);

    // Position of an identifier among this host's pages (the audio exams map to their shared page),
    // -1 when none.
    int tabIndexOfIdentifier(const QString &identifier) const;
    int count() const;
    int selectedIndex() const;
    QWidget *pageAt(int index) const;
    QWidget *currentPage() const;

    // Appearance of the host itself: the first page request, and the one-time not-available marks.
    void viewWillAppear();
    void viewDidAppear();

    // Handler of "tabUpdated": switches (on a later turn of the event loop) to the page of TabNumber.
    void updateTab();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectPage(int index);
    void tabViewDidSelect(int index);

    QStackedWidget *m_stack = nullptr;
    QPointer<QWidget> m_window; // the window whose closing leaves the shown page
    QStringList m_identifiers;
    int m_selected = -1;
};
