#pragma once
// The test screen of the Touch ID: Start asks the platform whether biometric authentication can
// be used here, reports the answer as measured extra 30, and asks the operator for a finger. A
// recognised finger passes; a cancel fails; a sensor that is not ready fails at once; no sensor
// (or a system before 10.12.2) is not available. Only a reply to the current context, arriving
// while its test runs, is judged.
#include "exams/exam_screen_frame.h"

#include <memory>

class QLabel;
namespace platform {
class AuthenticationContext;
}

class TouchIdViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit TouchIdViewController(QWidget *parent = nullptr);
    ~TouchIdViewController() override;

    void viewWillAppear() override;
    void startTesting() override;
    void stopTesting() override;
    void timeOut() override;

    QLabel *touchIdStatus() const { return m_status; }

private:
    enum class NotSupportedBy { failedCheck, oldSystem };
    void testTouchID();
    void postExtra(bool canEvaluate);
    void notReady();
    void notSupported(NotSupportedBy cause);
    void authenticationReplied(const platform::AuthenticationContext *context, bool success, int errorCode);
    void showStatus(const char *key);

    QLabel *m_status = nullptr;
    std::shared_ptr<platform::AuthenticationContext> m_context;
};
