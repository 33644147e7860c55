#pragma once
// The progress of the run above the side list: the share of the run's exams that have a result.
#include <QWidget>

class QLabel;
class QProgressBar;

class ProgressViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressViewController(QWidget *parent = nullptr);
    ~ProgressViewController() override;

    // Handler of "arrayUpdated".
    void updateProgress();

    QString labelText() const;
    int barValue() const;

private:
    QLabel *m_progressLabel = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
};
