/*
 * Runs the result page. Appearing either reuses an accepted upload or uploads the run again. An
 * accepted reply stores the body and builds the report address, then loads it into a verified page
 * view. m_url stays empty until an upload is accepted, so loading the report and opening it in the
 * browser do nothing before then. Both requests share one refusal alert, whose Retry repeats the
 * request that failed.
 */
#include "shell/result_view_controller.h"

#include "app/custom_util.h"
#include "app/heap_release.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "platform/host.h"
#include "service/api_error.h"
#include "service/custom_api.h"
#include "service/quenvo_log_sender.h"
#include "service/service_config.h"
#include "shell/auto_run_control.h"
#include "shell/exam_run_rules.h"
#include "shell/run_state.h"
#include "shell/shell_alerts.h"
#include "shell/shell_style.h"
#include "shell/verified_page_view.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Sends every message from this page to the shared log sender at the given level.
void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

} // namespace

ResultViewController::ResultViewController(QWidget *parent) : PageViewController(parent)
{
    setPageIdentifier(QStringLiteral("ResultPage"));
    auto *layout = new QVBoxLayout(this);

    m_report = new VerifiedPageView(QStringLiteral("ResultWebView"), this);
    layout->addWidget(m_report, 1);
    connect(m_report, &VerifiedPageView::retryClicked, this, &ResultViewController::loadReport);
    connect(m_report, &VerifiedPageView::loadFinished, this, &ResultViewController::reportLoadFinished);

    m_openButton = new QPushButton(this);
    m_openButton->setObjectName(QStringLiteral("OpenButton"));
    m_openButton->setMinimumSize(220, 44);
    m_openButton->setEnabled(false);
    layout->addWidget(m_openButton, 0, Qt::AlignHCenter);
    connect(m_openButton, &QPushButton::clicked, this, &ResultViewController::openButtonPressed);

    // Said under Open when no browser took the report; its place is kept, so nothing moves.
    m_browserFailureLabel = new QLabel(this);
    m_browserFailureLabel->setObjectName(QStringLiteral("BrowserFailureLabel"));
    m_browserFailureLabel->setAlignment(Qt::AlignCenter);
    m_browserFailureLabel->setWordWrap(true);
    m_browserFailureLabel->setStyleSheet(QStringLiteral("color: #d9534f;"));
    keepPlaceWhenHidden(m_browserFailureLabel);
    m_browserFailureLabel->hide();
    layout->addWidget(m_browserFailureLabel);

    // The portal base is read once, here. Every report address this page later builds starts from
    // it.
    m_webURL = ServiceConfig::portalBase();
}

ResultViewController::~ResultViewController() = default;

void ResultViewController::viewWillAppear()
{
    StartSpinning();
    // Runs at the start and at the end of viewWillAppear. Each call posts "AutoRunComplete" only
    // if the auto run still reports Running() at that moment.
    const auto completeAutoRun = [] {
        AutoRunControl *autoRun = AutoRunControl::AutoRun();
        if (autoRun->Running()) {
            autoRun->setComplete(true);
            NotificationCenter::defaultCenter().post(QStringLiteral("AutoRunComplete"));
        }
    };
    completeAutoRun();
    // indexOf gives -1 when "ResultPage" is not among the keys, and -1 then becomes the selected
    // row.
    RunState::setSelectedRow(int(RunState::allKeys().indexOf(QStringLiteral("ResultPage"))));
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
    // Back on the page with nothing changed since the service accepted the results (from the
    // warranty or contact page, say): the report is shown again without a new upload.
    if (!m_acceptedBody.isEmpty() && m_acceptedBody == currentBody() && m_url.isValid() && !m_url.isEmpty())
        loadReport();
    else
        sendResults();
    paintShellButton(m_openButton, CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_RESULT_DOWNLOAD")),
                     ShellColours::blue(), 20);
    // Open only once there is a report to open.
    m_openButton->setEnabled(m_url.isValid() && !m_url.isEmpty());
    completeAutoRun();
}

void ResultViewController::viewWillDisappear()
{
    // Clearing the report on leaving means a return visit loads it again, either from the kept
    // address or after a new upload.
    m_report->clear();
}

QVariantMap ResultViewController::currentBody()
{
    // The run's order is the side list's: its exam rows, top to bottom.
    const QHash<QString, qint64> codes = RunState::testDictionary();
    // Keys with no entry in the test dictionary are skipped, so only exam rows add codes, in
    // side-list order. For example, keys [A, ResultPage, B] with codes for A and B give [codeA,
    // codeB].
    QList<qint64> runOrder;
    for (const QString &key : RunState::allKeys())
        if (const auto code = codes.constFind(key); code != codes.cend())
            runOrder.append(code.value());
    return ExamRunRules::fullResultBody(RunState::examResult(), RunState::examToken(), RunState::serialNumber(),
                                        runOrder);
}

void ResultViewController::sendResults()
{
    const QVariantMap body = currentBody();
    // The body is also passed as the request identifier, so the reply handler gets back exactly
    // what was sent. That copy is what is remembered as accepted, even if the run state changed
    // meanwhile.
    CustomAPI::postToServerWithType(
        14, body, this, [this](const QVariant &reply, const QVariant &id) { updateAPIReplied(reply, id); }, body);
}

bool ResultViewController::handleRefusal(const QVariant &reply, void (ResultViewController::*retry)())
{
    if (ApiError::succeeded(reply))
        return false;
    // The RESULT field is used only for the log line; "(null)" marks a reply without one.
    const QVariant result = reply.toMap().value(QStringLiteral("RESULT"));
    log(QStringLiteral("Result Page API Error: %1, show alert")
            .arg(result.isValid() ? result.toString() : QStringLiteral("(null)")),
        3);
    // The alert can outlive the page, so the Retry callback holds a guarded pointer and does
    // nothing once the page has been destroyed.
    const QPointer<ResultViewController> self(this);
    ShellAlerts::show({CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_WARN_TITLE_API_FAILED")),
                       ApiError::getErrorStringFromResponse(ApiError::resultCodeOrFailure(reply)),
                       CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_RETRY"))},
                      [self, retry] {
                          if (self)
                              (self->*retry)();
                      });
    return true;
}

void ResultViewController::updateAPIReplied(const QVariant &reply, const QVariant &identifier)
{
    // On a refusal, Retry calls sendResults again. That rebuilds the body from the current run
    // state rather than resending the refused copy.
    if (handleRefusal(reply, &ResultViewController::sendResults))
        return;
    // Remembering the accepted body lets viewWillAppear skip the upload on a later visit when the
    // run has not changed.
    m_acceptedBody = identifier.toMap();
    // The machine's own locale, as the warranty page reads it.
    const QString locale = ExamRunRules::localeCode(platform::host().localeIdentifier());
    // The report address combines the portal base, the exam token, the serial number and the
    // machine's locale code.
    m_url = ExamRunRules::reportUrl(m_webURL, RunState::examToken(), RunState::serialNumber(), locale);
    m_openButton->setEnabled(true);
    loadReport();
}

void ResultViewController::loadReport()
{
    // Without an accepted upload there is no address, so Retry and return visits load nothing
    // until one exists.
    if (!m_url.isValid() || m_url.isEmpty())
        return;
    m_report->load(m_url);
}

void ResultViewController::reportLoadFinished(bool ok, const QString &detail)
{
    if (!ok)
        log(QStringLiteral("Result Page load failed: %1").arg(detail), 3);
    // The run is over and its exams' screens are idle: what they freed goes back to the system,
    // so the next run starts from what this one started with.
    HeapRelease::giveBackFreedMemory();
    // Emitted for a failed load as well, after the memory has been given back.
    emit reportLoaded(ok);
}

void ResultViewController::openButtonPressed()
{
    // The earlier browser notice is hidden, so it only ever reports the latest attempt.
    m_browserFailureLabel->hide();
    const QVariantMap body = ExamRunRules::examEndBody(RunState::examToken(), RunState::serialNumber());
    CustomAPI::postToServerWithType(
        17, body, this, [this](const QVariant &reply, const QVariant &id) { examEndAPIReplied(reply, id); }, body);
}

void ResultViewController::examEndAPIReplied(const QVariant &reply, const QVariant &identifier)
{
    Q_UNUSED(identifier);
    // Retry here sends the exam-end request again, not the result upload.
    if (handleRefusal(reply, &ResultViewController::openButtonPressed))
        return;
    // The exam end may have been accepted while no report address exists; in that case there is
    // nothing to open.
    if (!m_url.isValid() || m_url.isEmpty())
        return;
    const QPointer<ResultViewController> self(this);
    LaunchAlerts::openInBrowser(m_url, [self](bool opened) {
        // Nothing is shown when a browser took the report, or when the page has gone away.
        if (opened || !self)
            return;
        log(QStringLiteral("Result Page: no browser opened the report"), 2);
        self->m_browserFailureLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_RESULT_NO_BROWSER")));
        self->m_browserFailureLabel->show();
    });
}

bool ResultViewController::isBrowserFailureShown() const
{
    // isVisibleTo(this) says whether the label would show along with the page, so the answer holds
    // even while the page itself is hidden.
    return m_browserFailureLabel->isVisibleTo(this);
}

QString ResultViewController::browserFailureText() const
{
    return m_browserFailureLabel->text();
}

void ResultViewController::StartSpinning()
{
    m_report->startSpinning();
}

void ResultViewController::StopSpinning()
{
    m_report->stopSpinning();
}

bool ResultViewController::isSpinning() const
{
    return m_report->isSpinning();
}

QWidget *ResultViewController::resultWebView() const
{
    return m_report->webView();
}

bool ResultViewController::isReportShown() const
{
    return m_report->isPageShown();
}

bool ResultViewController::isLoadFailureShown() const
{
    return m_report->isFailureShown();
}

QString ResultViewController::loadFailureText() const
{
    return m_report->failureText();
}

QPushButton *ResultViewController::reloadButton() const
{
    return m_report->retryButton();
}
