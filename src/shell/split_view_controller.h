#pragma once
// The main split view of an exam run: on the left the top bar with the AutoRun button, the
// progress, the side exam list and the bottom buttons; on the right the page host. Its dividers
// stay where the layout puts them.
#include <QWidget>

class LeftBottomViewController;
class ProgressViewController;
class QSplitter;
class TabViewController;
class TableViewController;
class TopViewController;

class SplitViewController : public QWidget
{
    Q_OBJECT
public:
    explicit SplitViewController(QWidget *parent = nullptr);
    ~SplitViewController() override;

    // The page of an identifier as the run's page host makes it: the result page, the evaluation
    // page, and the test screens of the key-to-screen table. Null for a page the program lacks.
    static QWidget *makePage(const QString &identifier);

    // Appearance: the page host shows its first page, then (once per program run) records the
    // exams the model lacks. Called once when the view is first shown; tests may call them.
    void viewWillAppear();
    void viewDidAppear();

    TopViewController *topBar() const { return m_top; }
    ProgressViewController *progress() const { return m_progress; }
    TableViewController *sideList() const { return m_sideList; }
    LeftBottomViewController *bottomPanel() const { return m_bottom; }
    TabViewController *pageHost() const { return m_pageHost; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    TopViewController *m_top = nullptr;
    ProgressViewController *m_progress = nullptr;
    TableViewController *m_sideList = nullptr;
    LeftBottomViewController *m_bottom = nullptr;
    TabViewController *m_pageHost = nullptr;
    QSplitter *m_splitter = nullptr;
    bool m_appeared = false;
};
