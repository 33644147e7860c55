#include "shell/menu_controller.h"

#include "shell/page_addresses.h"

#include <QDesktopServices>

MenuController::MenuController(QWidget *parent) : QMenu(QStringLiteral("Help"), parent)
{
    setObjectName(QStringLiteral("MenuController"));
    m_helpAction = addAction(QStringLiteral("Tessiv Help"));
    m_helpAction->setMenuRole(QAction::NoRole);
    connect(m_helpAction, &QAction::triggered, this, &MenuController::showHelp);
}

void MenuController::showHelp()
{
    QDesktopServices::openUrl(PageAddresses::helpUrl());
}
