#pragma once
// The top bar: the AutoRun button that starts and stops an auto run. An auto run selects the first
// row, sets every side-list mark back to its start value and sets the shared auto-run state
// running; pressing again stops it and returns to the first row. The end pages complete a run
// with "AutoRunComplete", which only ever stops a running auto run.
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QPushButton;

class TopViewController : public QWidget
{
    Q_OBJECT
public:
    explicit TopViewController(QWidget *parent = nullptr);
    ~TopViewController() override;

    QPushButton *autoRunButton() const { return m_autoRunButton; }
    // The status the button shows: "AutoRun" or "Running".
    QString autoRunButtonStatus() const { return m_status; }

    // The button's action: toggles the run.
    void AutoRunButtonPressed();
    // Handler of "AutoRunComplete": ends a running auto run; posted while idle it does nothing.
    void AutoRunComplete();
    // Handler of "EnableAutoRunButton" (userInfo "bool").
    void EnableAutoRunButton(const QVariantMap &userInfo);
    // Paints the button for "AutoRun" or "Running"; any other status is only logged.
    void SetStatusForButton(QPushButton *button, const QString &status);

private:
    void stopRun();

    QPushButton *m_autoRunButton = nullptr;
    QString m_status;
};
