/*
 * Builds a one-item Help menu whose item triggers showHelp. showHelp hands the help address to
 * LaunchAlerts::openInBrowser. Only when the callback reports that no browser opened the page does
 * it log a level-2 entry and show an alert containing the address.
 */
#include "shell/menu_controller.h"

#include "shell/page_addresses.h"

#include "app/custom_util.h"
#include "app/launch_sequence_alerts.h"
#include "service/quenvo_log_sender.h"
#include "shell/shell_alerts.h"

MenuController::MenuController(QWidget *parent) : QMenu(CustomUtil::localizedString(QStringLiteral("Help_Menu")), parent)
{
    setObjectName(QStringLiteral("MenuController"));
    m_helpAction = addAction(CustomUtil::localizedString(QStringLiteral("Help_Menu_Item")));
    // NoRole keeps the platform from moving the item elsewhere in the menu bar by matching its
    // text.
    m_helpAction->setMenuRole(QAction::NoRole);
    connect(m_helpAction, &QAction::triggered, this, &MenuController::showHelp);
}

void MenuController::showHelp()
{
    // Without a browser the operator is told so over the main window, with the page's address.
    const QUrl url = PageAddresses::helpUrl();
    // The address is captured by value, so the callback still has it whenever it runs.
    LaunchAlerts::openInBrowser(url, [url](bool opened) {
        if (opened)
            return;
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("Help: no browser opened the help page"), 2u);
        ShellAlerts::show({CustomUtil::langStr(QStringLiteral("LOCALIZE_HELP_NO_BROWSER")).arg(url.toString()),
                           QString(), CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK"))});
    });
}
