#include "exams/input/touch_id_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "service/quenvo_log_sender.h"
#include "service/test_log.h"
#include "shell/auto_run_control.h"
#include "shell/run_state.h"
#include "platform/host.h"
#include "platform/local_authentication.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QPointer>

namespace {

constexpr int kExtraTouchId = 30;
constexpr auto kPolicy = platform::AuthPolicy::DeviceOwnerAuthenticationWithBiometrics;

void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

} // namespace

TouchIdViewController::TouchIdViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::touchID()->key(), ExamItem::touchID()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.swipe = Swipe::none;
    cycle.appearLog = QStringLiteral("TouchID View Did Appear");
    cycle.doneLog = QStringLiteral("TouchID Done");
    cycle.failLog = QStringLiteral("TouchID Failed");
    // The sensor decides.
    setUsesVerdictButtons(false);

    auto *instruction = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TOUCHID_HINT")), this);
    instruction->setObjectName(QStringLiteral("TouchIDhint"));
    instruction->setAlignment(Qt::AlignCenter);
    instruction->setWordWrap(true);
    contentLayout()->addWidget(instruction);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("TouchIDstatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    QFont font = m_status->font();
    font.setPointSize(20);
    m_status->setFont(font);
    contentLayout()->addWidget(m_status, 1);
}

TouchIdViewController::~TouchIdViewController()
{
    if (m_context)
        m_context->invalidate();
}

void TouchIdViewController::showStatus(const char *key)
{
    m_status->setText(CustomUtil::langStr(QLatin1String(key)));
}

void TouchIdViewController::viewWillAppear()
{
    ExamScreenFrame::viewWillAppear();
    // The empty field shows its placeholder.
    m_status->setText(QStringLiteral("<span style='color: gray'>%1</span>")
                          .arg(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TOUCHID_STATUS")).toHtmlEscaped()));
}

void TouchIdViewController::startTesting()
{
    // A new context for every test; a prompt of the old one closes and its reply is ignored.
    if (m_context)
        m_context->invalidate();
    m_context = platform::createAuthenticationContext();
    ExamScreenFrame::startTesting();
    m_status->clear();
    testTouchID();
}

void TouchIdViewController::stopTesting()
{
    // A pending prompt closes; its reply (app cancel) records nothing.
    if (m_context && platform::osVersionAtLeast(10, 11))
        m_context->invalidate();
    ExamScreenFrame::stopTesting();
}

void TouchIdViewController::testTouchID()
{
    const QString reason = CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TOUCHID_PERMISSION"));
    if (!platform::osVersionAtLeast(10, 12, 2)) {
        postExtra(false);
        notSupported(NotSupportedBy::oldSystem);
        return;
    }
    const platform::PolicyCheck check = m_context->canEvaluatePolicy(kPolicy);
    postExtra(check.canEvaluate);
    if (!check.canEvaluate) {
        switch (check.errorCode) {
        case platform::AuthError::biometryLockout:
            log(QStringLiteral("Touch ID lockede out."), 3);
            notReady();
            break;
        case platform::AuthError::passcodeNotSet:
            log(QStringLiteral("Touch ID not set."), 3);
            notReady();
            break;
        case platform::AuthError::biometryNotEnrolled:
            log(QStringLiteral("Touch ID not enrolled."), 3);
            notReady();
            break;
        default: notSupported(NotSupportedBy::failedCheck); break;
        }
        return;
    }
    // The reply comes on a thread of the platform: it is handed to the main thread with the
    // context it answers, and judged there.
    // macOS now asks for a finger; the page says where it goes while the prompt is up.
    showStatus("LOCALIZE_EXAM_TOUCHID_TOUCH_SENSOR");
    QPointer<TouchIdViewController> self(this);
    const platform::AuthenticationContext *context = m_context.get();
    m_context->evaluatePolicy(kPolicy, reason, [self, context](bool success, int errorCode) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, context, success, errorCode] {
                if (self)
                    self->authenticationReplied(context, success, errorCode);
            },
            Qt::QueuedConnection);
    });
}

void TouchIdViewController::authenticationReplied(const platform::AuthenticationContext *context, bool success,
                                                  int errorCode)
{
    // A reply for an older context, or one arriving after the test stopped, records nothing.
    if (context != m_context.get() || !isTesting())
        return;
    if (success) {
        showStatus("LOCALIZE_EXAM_TOUCHID_PASS");
        DoneButtonPressed();
    } else if (errorCode == platform::AuthError::userCancel || errorCode == platform::AuthError::userFallback) {
        showStatus("LOCALIZE_EXAM_TOUCHID_FAIL_USER_CANCEL");
        FailButtonPressed();
    } else if (errorCode == platform::AuthError::systemCancel) {
        showStatus("LOCALIZE_EXAM_TOUCHID_FAIL_SYSTEM_CANCEL");
        FailButtonPressed();
    }
    // Any other error (unrecognised fingers among them): the test goes on until the time-out.
}

void TouchIdViewController::postExtra(bool canEvaluate)
{
    // The reply is of no interest.
    TestLog::postExtras(TestLog::extrasBody({TestLog::Extra{kExtraTouchId, canEvaluate}}, RunState::serialNumber(),
                                            RunState::examToken()));
}

void TouchIdViewController::notReady()
{
    showStatus("LOCALIZE_EXAM_TOUCHID_NOT_READY");
    FailButtonPressed();
}

void TouchIdViewController::notSupported(NotSupportedBy cause)
{
    showStatus("LOCALIZE_EXAM_TOUCHID_NOT_SUPPORTED");
    recordMark(int(ExamItem::resultNotAvailable));
    stopTesting();
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TOUCHID_NOT_SUPPORTED")), QString(), {});
    presentSheet(sheet, [this, cause](int) {
        // However the operator ends the sheet (its button, Escape, closing it), an auto run moves
        // on; once the page was left the run has gone elsewhere already.
        if (!isShown())
            return;
        handOver(cause == NotSupportedBy::oldSystem ? HandOver{MoveWhen::running, MoveBy::tabMove}
                                                    : HandOver{MoveWhen::running, MoveBy::nextQueued});
    });
}

void TouchIdViewController::timeOut()
{
    // A row marked not available stays so, and the screen stays.
    if (examResult() != ExamItem::resultNotAvailable)
        FailButtonPressed();
}
