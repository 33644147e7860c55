#pragma once
// The program as an operator starts it, against the local exam service (a fixture of the caller's):
// the tool stand-ins first on PATH, no product-name look-up, the entrance code of the settings file
// that ships beside the program, fresh shared state; then the main window with the sign-in view,
// the launch and the sign-in up to the overview page. Everything goes back when it ends.
#include "app/app_delegate.h"
#include "app/controll_center.h"
#include "app/launch_sequence.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"
#include "service/sign_in_view.h"
#include "shell/auto_run_control.h"
#include "shell/overview_page_view_controller.h"
#include "support/exam_service_fixture.h"

#include <QMainWindow>
#include <QSettings>

#include <memory>

class SignedInProgram
{
public:
    SignedInProgram()
    {
        m_path = qgetenv("PATH");
        qputenv("PATH", QByteArray(TESSIV_BINARY_DIR "/tools/macos-tools:") + m_path);
        qputenv("TESSIV_PRODUCT_NAME_BASE", "https://127.0.0.1:9/");
        QSettings settings(QStringLiteral(TESSIV_SOURCE_DIR "/resources/tessiv.ini"), QSettings::IniFormat);
        qputenv("TESSIV_ENTRANCE_CODE", settings.value(QStringLiteral("service/entrance_code")).toByteArray());
        NotificationCenter::defaultCenter().reset();
        QuenvoLogSender::sharedInstance().resetForTesting();
        AutoRunControl::AutoRun()->reset();
        LoginView::resetForTesting();
    }
    ~SignedInProgram()
    {
        window.reset();
        delegate.reset();
        AppDelegate::setShared(nullptr);
        LoginView::resetForTesting();
        ControllCenter::shared().resetFlags();
        AutoRunControl::AutoRun()->reset();
        NotificationCenter::defaultCenter().reset();
        qunsetenv("TESSIV_PRODUCT_NAME_BASE");
        qunsetenv("TESSIV_ENTRANCE_CODE");
        qputenv("PATH", m_path);
    }
    SignedInProgram(const SignedInProgram &) = delete;
    SignedInProgram &operator=(const SignedInProgram &) = delete;

    // The main window with the sign-in view, before the launch.
    void showSignIn()
    {
        delegate = std::make_unique<AppDelegate>();
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new LoginView);
        window->resize(1280, 800);
        window->show();
    }
    // The launch and the sign-in: true once the overview page is shown.
    bool launchToOverview()
    {
        return LaunchSequence::applicationDidFinishLaunching(delegate.get(), {false, false})
                   == LaunchSequence::Outcome::LoginPosted
            && waitUntil([this] { return shown<OverviewPageViewController>() != nullptr; }, 20000);
    }

    // The main window's content, when it is a T.
    template <typename T>
    T *shown()
    {
        return window ? qobject_cast<T *>(window->centralWidget()) : nullptr;
    }

    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;

private:
    QByteArray m_path;
};
