#pragma once
// The sign-in screen, the first content of the main window. It signs in to the exam service on
// its own once the launch has posted "Login" and the screen is on screen (in whichever order the
// two come), with the machine inventory and the entrance code; it stores what the service
// answers, has the run built and gives way to the overview page. A refused sign-in shows the
// service's text and signs in again on Retry.
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

#include "service/sign_in_reply.h"

class QLabel;
class QPushButton;
class ZVSystemKitBatteryReport;
struct AlertSpec;
namespace platform {
class HidManager;
}

class LoginView : public QWidget
{
    Q_OBJECT
public:
    explicit LoginView(QWidget *parent = nullptr);
    ~LoginView() override;

    QPushButton *loginButton() const { return m_loginButton; }
    QLabel *titleLabel() const { return m_titleLabel; }

    // Registers for "Login" and, when the launch has already posted it, signs in.
    void viewDidAppear();
    void viewWillDisappear();

    // Builds the inventory and sends the sign-in request.
    void LoginButtonPressed();
    // The reply of the sign-in (main thread).
    void loginAPIReplied(const QVariant &reply, const QVariant &identifier);
    // The retail partner's availability check ("TavloCheckRecycleAvailability"): a positive answer
    // starts the sign-in, a refusal ends the program, anything else offers Retry.
    void CheckRecycleAvailability();

    bool HasPassword() const { return m_hasPassword; }
    bool iCloudAvailable() const { return m_iCloudAvailable; }
    // The keyboard HID manager opened when the screen first appears (null before).
    const platform::HidManager *hidManager() const { return m_hidManager.get(); }

    // The launch has posted "Login" (also when no screen listened yet). Tests reset it.
    static void noteLoginPosted();
    static bool loginPosted();
    static void resetForTesting();

    // Where a successful sign-in leads; by default the overview page. Tests may replace it.
    using PageFactory = std::function<QWidget *()>;
    static void setOverviewFactory(PageFactory factory);

signals:
    // A sign-in request went out (tests and the benchmark).
    void signInSent();
    // The reply was handled (after the segue or the alert was begun).
    void signInHandled(int kind);
    // The partner's availability answer was handled.
    void recycleCheckHandled(int verdict);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void logInventoryLines(const struct InventoryFacts &facts, const QVariantMap &body);
    // Shows an alert as a sheet on the window, hung below the title so that the operator still
    // sees which screen it belongs to (centred on the window it would cover the title).
    void beginSheet(const AlertSpec &alert, std::function<void(int response)> completion);

    QLabel *m_iconView = nullptr;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_loginButton = nullptr;
    std::unique_ptr<ZVSystemKitBatteryReport> m_loginBatteryReport;
    std::unique_ptr<platform::HidManager> m_hidManager;
    bool m_hasPassword = false;
    bool m_iCloudAvailable = false;
    bool m_appeared = false;
    bool m_registered = false;
    bool m_signingIn = false;
    QVariant m_examRuleDict;
};
