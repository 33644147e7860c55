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

    // The Evaluate button of the partner editions (the others have none): a press opens the
    // evaluation page (stopping an auto run) and the next press returns to the first row. The
    // flag is the program's, not the bar's. It is off, like AutoRun, while a trade-in runs.
    void EvaluateButtonPressed();
    // Handler of "EvaluatePageDisappeared": the button shows "Evaluate" again.
    void EvaluatePageDisapeeared();
    static bool isEvaluating();
    // "Evaluate" or "Evaluating" (both titled "Evaluate_Web_Button_Title"). Other states, and a
    // button the bar no longer has, change nothing.
    void SetStatusForEvaluateButton(QPushButton *button, const QString &status);
    // The Sell button of the partner editions: it has no action of its own, only a look, "Sell" or
    // "Selling"; other states, and a bar without the button, change nothing.
    void SetStatusForSellButton(QPushButton *button, const QString &status);
    // Handler of "RecycleComplete" in the partner editions: the Sell button shows "Sell".
    void recycleCompleted();
    QPushButton *sellButton() const { return m_sellButton; }
    QPushButton *evaluateButton() const { return m_evaluateButton; }

private:
    void stopRun();

    QPushButton *m_autoRunButton = nullptr;
    // Made only in the partner editions.
    QPushButton *m_sellButton = nullptr;
    QPushButton *m_evaluateButton = nullptr;
    QString m_status;
};
