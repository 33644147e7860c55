/*
 * Runs the sign-in screen: it builds a centred icon, title and sign-in button, and signs in once
 * the screen has appeared and the "Login" notification has been seen, in either order.
 * LoginButtonPressed collects the machine inventory with the entrance code, logs it with the code
 * masked, and posts it. loginAPIReplied evaluates the reply, stores its dictionaries on the app
 * delegate, and either replaces this screen with the overview page or shows a sheet.
 * CheckRecycleAvailability posts a separate availability check whose verdict leads to sign-in,
 * program exit or a retry sheet. The file-level flag and the page factory are shared by every
 * LoginView and are reset only by resetForTesting.
 */
#include "service/sign_in_view.h"

#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "app/app_delegate.h"
#include "app/controll_center.h"
#include "app/custom_util.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "platform/biometrics.h"
#include "platform/hid_manager.h"
#include "platform/host.h"
#include "probes/battery_report.h"
#include "probes/disk_info.h"
#include "probes/get_info.h"
#include "service/custom_api.h"
#include "service/log_redaction.h"
#include "service/quenvo_log_sender.h"
#include "service/quenvo_server_util.h"
#include "service/reply_limits.h"
#include "service/requests_under_way.h"
#include "service/service_config.h"
#include "service/sign_in_inventory.h"
#include "service/sign_in_settings.h"
#include "shell/overview_page_view_controller.h"
#include "shell/window_furniture.h"

namespace {

namespace RecycleCheck = SignInReply::RecycleCheck;

// Set by noteLoginPosted and never cleared except in tests, so a view that appears after the
// launch posted "Login" still signs in.
bool g_loginPosted = false;

// Function-local static, so the factory exists on first use; an empty factory means the built-in
// overview page is used.
LoginView::PageFactory &overviewFactory()
{
    static LoginView::PageFactory factory;
    return factory;
}

void log(const QString &message, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(message, level);
}

// Turns a reply or body into indented JSON text for log lines; a value with no JSON form comes out
// as whatever QJsonDocument makes of it.
QString describe(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Indented)).trimmed();
}

// Null when there is no app delegate or its device-info object is not a getInfo, so callers fall
// back to empty model and serial strings.
getInfo *deviceInfo()
{
    AppDelegate *app = AppDelegate::shared();
    return app ? qobject_cast<getInfo *>(app->deviceInfo()) : nullptr;
}

} // namespace

LoginView::LoginView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginView"));
    log(QStringLiteral("Login view did load"), 1);
    // The battery report is made once here and read at every sign-in; a null result only leaves
    // the battery serial unset.
    m_loginBatteryReport = ZVSystemKitBatteryReport::initWithMasterPort(0);
    m_iCloudAvailable = platform::host().hasUbiquityIdentityToken();
    // Whether the owner can authenticate (biometrics or the account password).
    m_hasPassword = platform::biometrics()
                        .canEvaluatePolicy(platform::AuthPolicy::DeviceOwnerAuthentication)
                        .canEvaluate;

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(2);
    m_iconView = new QLabel(this);
    m_iconView->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_iconView);
    m_titleLabel = new QLabel(QStringLiteral("Tessiv"), this);
    QFont font = m_titleLabel->font();
    font.setPointSize(28);
    font.setBold(true);
    m_titleLabel->setFont(font);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_titleLabel);
    layout->addSpacing(24);
    m_loginButton = new QPushButton(CustomUtil::localizedString(QStringLiteral("Sign_In")), this);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setDefault(true); // Return signs in while the button is enabled
    m_loginButton->setAutoDefault(true);
    m_loginButton->setMinimumWidth(200);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginView::LoginButtonPressed);
    // Return is the button's key equivalent wherever the focus is in the window; a default
    // button alone answers Return only in a dialog.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // The shortcut is parented to this view, so it lives and dies with it; Qt::WindowShortcut
        // makes it fire from any widget in the same window.
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The enabled check keeps Return from sending a second sign-in while one is under way,
            // since the button stays disabled until a reply re-enables it.
            if (m_loginButton->isEnabled())
                m_loginButton->click();
        });
    }
    layout->addWidget(m_loginButton, 0, Qt::AlignHCenter);
    layout->addStretch(3);
}

LoginView::~LoginView()
{
    // Drops both notification observers, so no callback reaches a destroyed view.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LoginView::noteLoginPosted() { g_loginPosted = true; }
bool LoginView::loginPosted() { return g_loginPosted; }
void LoginView::resetForTesting()
{
    g_loginPosted = false;
    // Assigning an empty factory restores the built-in overview page.
    overviewFactory() = {};
}
void LoginView::setOverviewFactory(PageFactory factory) { overviewFactory() = std::move(factory); }

void LoginView::beginSheet(const AlertSpec &alert, std::function<void(int response)> completion)
{
    QWidget *host = window();
    LaunchAlerts::beginSheet(host, alert, std::move(completion));
    // The sheet just shown is the newest message box on the window (none when tests answer).
    const QList<QMessageBox *> boxes = host->findChildren<QMessageBox *>(Qt::FindDirectChildrenOnly);
    // Nothing to move when the newest direct-child message box is absent or hidden.
    if (boxes.isEmpty() || !boxes.last()->isVisible())
        return;
    QMessageBox *sheet = boxes.last();
    constexpr int kGapBelowTitle = 12;
    // For example, a title whose bottom edge is at global y 150 puts the sheet's top at 162; with
    // the window centred at x 600 and a sheet 400 wide, its left edge goes to 400.
    const int top = m_titleLabel->mapToGlobal(QPoint(0, m_titleLabel->height())).y() + kGapBelowTitle;
    sheet->move(host->geometry().center().x() - sheet->width() / 2, top);
}

void LoginView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_appeared never returns to false, so viewDidAppear runs from showEvent only on the first
    // show.
    if (!m_appeared) {
        m_appeared = true;
        viewDidAppear();
    }
}

void LoginView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hide event can arrive while the widget still counts as visible; only a real hide after the
    // first appearance unregisters.
    if (m_appeared && !isVisible())
        viewWillDisappear();
}

void LoginView::viewDidAppear()
{
    // The guard keeps repeated calls from registering the same observers twice.
    if (!m_registered) {
        m_registered = true;
        NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("Login"),
                                                        [this](const QVariantMap &) { LoginButtonPressed(); });
        NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("TavloCheckRecycleAvailability"),
                                                        [this](const QVariantMap &) { CheckRecycleAvailability(); });
    }
    // A keyboard client opened for the whole run, without callbacks and unscheduled: on a Mac
    // this is what asks the operator for input monitoring before the keyboard test needs it.
    if (!m_hidManager) {
        // Created once and kept for the life of the view; the matching pairs are passed as given
        // and the manager is opened without callbacks.
        m_hidManager = platform::createHidManager();
        m_hidManager->setDeviceMatchingMultiple({{1, 6}, {1, 7}, {0, 0}});
        m_hidManager->open();
        TESSIV_CONSOLE(QStringLiteral("After IOHIDManagerOpen"));
    }
    // The button starts disabled: sign-in is meant to start from "Login", and the button comes
    // back only after a No model info or Refused reply.
    m_loginButton->setEnabled(false);
    // The launch may have posted "Login" before this screen could listen.
    if (g_loginPosted && !m_signingIn)
        LoginButtonPressed();
}

void LoginView::viewWillDisappear()
{
    // Only the "Login" observer is removed here; clearing m_registered lets a later viewDidAppear
    // register again.
    NotificationCenter::defaultCenter().removeObserver(this, QStringLiteral("Login"));
    m_registered = false;
}

void LoginView::CheckRecycleAvailability()
{
    getInfo *info = deviceInfo();
    // Without device info both the model ID and the web model name go out as empty strings.
    const QByteArray body = RecycleCheck::body(info ? info->sysModelID() : QString(),
                                               info ? info->ModelNameFromWeb() : QString());
    QNetworkRequest request(QUrl(RecycleCheck::baseAddress() + QLatin1String(RecycleCheck::kPath)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setSslConfiguration(ServiceConfig::sslConfiguration());
    // The client is parented to this view through RequestsUnderWay, and the reply handler frees
    // both reply and client with deleteLater.
    QNetworkAccessManager *manager = RequestsUnderWay::newClient(this);
    QNetworkReply *reply = manager->post(request, body);
    ReplyLimits::arm(reply, RecycleCheck::kTimeoutMs);
    RequestsUnderWay::whenFinished(reply, this, [this, reply, manager] {
        // Any network error leaves the answer empty, which verdictOf judges the same as a reply
        // without a usable body.
        std::optional<QByteArray> answer;
        if (reply->error() == QNetworkReply::NoError)
            answer = reply->readAll();
        reply->deleteLater();
        manager->deleteLater();
        const RecycleCheck::Verdict verdict = RecycleCheck::verdictOf(answer);
        switch (verdict) {
        case RecycleCheck::Verdict::SignIn:
            LoginButtonPressed();
            break;
        case RecycleCheck::Verdict::CannotRecycle:
            LaunchAlerts::runModal({CustomUtil::localizedString(QStringLiteral("ALERT_Tavlo_Cannot_Recycle")),
                                    CustomUtil::localizedString(QStringLiteral("ALERT_Tavlo_Cannot_Recycle_Info")),
                                    {}});
            // The modal alert blocks until dismissed, and the program then exits with status 0.
            LaunchAlerts::terminate(0);
            break;
        case RecycleCheck::Verdict::Retry: {
            AlertSpec alert{CustomUtil::localizedString(QStringLiteral("ALERT_Tavlo_Check_Retry")),
                            CustomUtil::localizedString(QStringLiteral("ALERT_Tavlo_Check_Retry_Info")),
                            {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_RETRY"))}, true};
            // The retry sheet can outlive this view; the QPointer turns the retry into nothing if
            // the view is gone.
            QPointer<LoginView> self(this);
            beginSheet(alert, [self](int) {
                if (self)
                    self->CheckRecycleAvailability();
            });
            break;
        }
        }
        // Emitted after every verdict, including after the exit path and after the retry sheet is
        // only begun.
        emit recycleCheckHandled(int(verdict));
    });
}

void LoginView::logInventoryLines(const InventoryFacts &facts, const QVariantMap &body)
{
    // An unknown Wi-Fi network logs as an empty name.
    log(QStringLiteral("Wi-Fi SSID: %1").arg(facts.wifiSSID.value_or(QString())), 1);
    log(QStringLiteral("Computer Name: %1").arg(facts.sysName), 1);
    // The entrance code is a secret: its value never reaches a log line.
    log(QStringLiteral("loginCode: %1").arg(facts.entranceCode.isEmpty() ? QStringLiteral("(none)") : QStringLiteral("***")), 1);
    log(QStringLiteral("App Version: %1").arg(facts.appVersion), 1);
    AppDelegate *app = AppDelegate::shared();
    if (auto *disks = app ? qobject_cast<getDiskInfo *>(app->diskInfo()) : nullptr) {
        log(QStringLiteral("testDelegate.diskInfo.ModelCapacity: %1").arg(describe(disks->ModelCapacity())), 0);
        log(QStringLiteral("testDelegate.diskInfo.hardDriveModel: %1").arg(describe(disks->hardDriveCapacity())), 0);
    }
    // A copy is masked so the body actually sent keeps the real entrance code.
    QVariantMap shown = body;
    shown.insert(QStringLiteral("ENTRANCE_CODE"), QStringLiteral("***"));
    log(QStringLiteral("Login_MacOsParameter: %1").arg(describe(shown)), 1);
}

void LoginView::LoginButtonPressed()
{
    // Disabling the button and setting m_signingIn together stop both the button and viewDidAppear
    // from starting another request.
    m_loginButton->setEnabled(false);
    m_signingIn = true;
    log(QStringLiteral("Start Login"), 1);

    const QString code = SignInSettings::entranceCode();
    // An empty code is logged at level 3 but the sign-in still goes out with it.
    if (code.isEmpty())
        log(QStringLiteral("No entrance code is set (TESSIV_ENTRANCE_CODE or %1)").arg(SignInSettings::settingsFilePath()), 3);
    InventoryFacts facts = SignInInventory::collectFacts(code);
    facts.hasPassword = m_hasPassword;
    facts.iCloudAvailable = m_iCloudAvailable;
    if (m_loginBatteryReport)
        facts.batterySerial = m_loginBatteryReport->serial();
    // The hasPassword, iCloud and battery fields must be filled in before the parameters are
    // built, since the body is made from facts.
    const QVariantMap body = SignInInventory::buildLoginParameters(facts);
    logInventoryLines(facts, body);

    // The lambda captures this and is tied to this view as context, so the reply reaches
    // loginAPIReplied on the view.
    CustomAPI::postToServerWithType(ServerAPITypeLogin, body, this,
                                    [this](const QVariant &reply, const QVariant &identifier) {
                                        loginAPIReplied(reply, identifier);
                                    },
                                    QVariantMap());
    // Emitted as soon as the request is handed over, before any reply.
    emit signInSent();
}

void LoginView::loginAPIReplied(const QVariant &reply, const QVariant &)
{
    log(QStringLiteral("loginAPIReplied: %1").arg(describe(reply)), 0);
    // Console output passes through redactSecrets, while the log line above logs the reply as
    // described.
    TESSIV_CONSOLE(redactSecrets(QStringLiteral("LoginAPIRepliedDict: %1").arg(describe(reply))));
    getInfo *info = deviceInfo();
    // Without device info the reply is evaluated against an empty model ID.
    const SignInOutcome outcome = SignInReply::evaluate(reply, info ? info->sysModelID() : QString());

    AppDelegate *app = AppDelegate::shared();
    m_examRuleDict = outcome.examRule;
    if (app) {
        // An absent macBookInfo is stored as an empty map rather than left unchanged.
        app->setMacBookInfoDict(outcome.macBookInfo.value_or(QVariantMap()));
        app->setExamConfigDict(outcome.examConfig);
    }
    TESSIV_CONSOLE(QStringLiteral("testDelegate.ExamConfigDict: %1").arg(describe(reply.toMap().value(QStringLiteral("EXAM_CONFIG")))));
    if (outcome.builtInConfigUsed)
        log(QStringLiteral("testDelegate.ExamConfigDict == nil"), 3);
    log(QStringLiteral("MacbookInfoDict: %1").arg(describe(outcome.macBookInfo.value_or(QVariantMap()))), 1);
    log(QStringLiteral("ExamConfigDict: %1").arg(describe(outcome.examConfig)), 1);
    log(QStringLiteral("ExamRuleDict: %1").arg(describe(outcome.examRule)), 1);
    log(QStringLiteral("Login Result: %1").arg(outcome.result), 1);
    TESSIV_CONSOLE(redactSecrets(QStringLiteral("dict is :%1").arg(describe(reply))));
    // A market name from the reply replaces the model name that later requests, such as the
    // recycle check, send.
    if (outcome.marketName && info)
        info->setModelNameFromWeb(*outcome.marketName);

    // Cleared before the outcome is handled so that a Retry or a later appearance can start a new
    // sign-in.
    m_signingIn = false;
    switch (outcome.kind) {
    case SignInOutcome::Kind::Accepted: {
        ControllCenter::shared().setExamItemsWith(outcome.examRule);
        if (app)
            app->setExamToken(outcome.examToken);
        // "ReplaceSegueToInfoView": the overview page takes this screen's place.
        emit signInHandled(int(outcome.kind));
        // A test factory, when set, supplies the page; otherwise a new OverviewPageViewController
        // is built.
        QWidget *overview = overviewFactory() ? overviewFactory()() : new OverviewPageViewController;
        ReplaceSegue::perform(this, overview);
        return;
    }
    case SignInOutcome::Kind::NoModelInfo: {
        m_loginButton->setEnabled(true);
        log(QStringLiteral("Login Result: %1").arg(outcome.result), 2);
        AlertSpec alert{CustomUtil::localizedString(QStringLiteral("ALERT_Macbook_Info_Fail_Title")),
                        CustomUtil::localizedString(QStringLiteral("ALERT_Macbook_Info_Fail_Content")),
                        {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK"))}, true};
        // OK opens the delegate's official website (an empty URL without a delegate) and then
        // exits with status 0.
        beginSheet(alert, [](int) {
            AppDelegate *delegate = AppDelegate::shared();
            LaunchAlerts::openUrl(QUrl(delegate ? delegate->OfficialWebSiteURL() : QString()));
            LaunchAlerts::terminate(0);
        });
        break;
    }
    case SignInOutcome::Kind::Refused: {
        m_loginButton->setEnabled(true);
        log(QStringLiteral("Login Result: %1").arg(outcome.result), 2);
        AlertSpec alert{CustomUtil::localizedString(QStringLiteral("ALERT_Login_Fail_Title")),
                        SignInReply::refusalText(outcome.result, info ? info->sysSerialNumber() : QString()),
                        {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_RETRY"))}, true};
        QPointer<LoginView> self(this);
        // Retry signs in again from the start, guarded by the QPointer in case the view was
        // destroyed meanwhile.
        beginSheet(alert, [self](int) {
            if (self)
                self->LoginButtonPressed();
        });
        break;
    }
    }
    // Reached by the No model info and Refused outcomes after their sheets are begun.
    emit signInHandled(int(outcome.kind));
}
