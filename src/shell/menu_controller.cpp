#include "shell/menu_controller.h"

#include "shell/page_addresses.h"

#include "app/custom_util.h"

#include <QDesktopServices>

MenuController::MenuController(QWidget *parent) : QMenu(CustomUtil::localizedString(QStringLiteral("Help_Menu")), parent)
{
    setObjectName(QStringLiteral("MenuController"));
    m_helpAction = addAction(CustomUtil::localizedString(QStringLiteral("Help_Menu_Item")));
    m_helpAction->setMenuRole(QAction::NoRole);
    connect(m_helpAction, &QAction::triggered, this, &MenuController::showHelp);
}

void MenuController::showHelp()
{
    QDesktopServices::openUrl(PageAddresses::helpUrl());
}
