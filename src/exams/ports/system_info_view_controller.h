#pragma once
// The test screen of the system-information exam: shows what the program knows of the machine in
// three tables (system, hardware, disks) and has the operator confirm model name, production date,
// disk capacity and memory, one question after the other.
#include "exams/ports/system_info_questions.h"
#include "shell/test_view_controller.h"

class QLabel;
class QTableWidget;

class SystemInfoViewController : public TestViewController
{
    Q_OBJECT
public:
    explicit SystemInfoViewController(QWidget *parent = nullptr);

    void initializeObjects() override;
    void prepareForTest() override;
    void startTesting() override;

    // Shows the first question; nothing unless a test runs.
    void askSystemInfo();

    QTableWidget *infoTable(int index) const { return m_tables[index]; }
    // The questions of the test under way and the position of the one shown.
    const QList<SystemInfoQuestion> &questions() const { return m_questions; }
    int currentQuestion() const { return m_current; }

private:
    void fillTables();
    void showQuestion(int index);
    void answered(int index, int response);

    QTableWidget *m_tables[3];
    QLabel *m_captions[3];
    QList<SystemInfoQuestion> m_questions;
    int m_current = -1;
};
