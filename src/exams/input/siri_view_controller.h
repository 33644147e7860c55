#pragma once
// The Siri test (factory mode): Start runs the bundle's "Script.sh", which opens Siri, shows a
// hint, and the operator judges with Pass and Fail; a fixed countdown of 15 seconds fails the
// item when nobody decides. The script runs on its own with a time limit, so it never holds the
// interface. Before macOS 10.12 the item is not available.
#include "exams/exam_screen_frame.h"

class BundleScript;
class QLabel;

class SiriViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    static constexpr int kCountDown = 15;

    explicit SiriViewController(QWidget *parent = nullptr);

    void initializeObjects() override;
    void viewWillDisappear() override;
    void startTesting() override;
    int countDownTime() const override { return kCountDown; }

    QLabel *siriHintLabel() const { return m_hint; }
    BundleScript *script() const { return m_script; }

private:
    QLabel *m_hint = nullptr;
    BundleScript *m_script = nullptr;
};
