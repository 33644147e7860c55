#pragma once
// The Help menu of the menu bar: its item opens the help web page in the default browser, or says
// over the main window that no browser took it.
#include <QMenu>

class MenuController : public QMenu
{
    Q_OBJECT
public:
    explicit MenuController(QWidget *parent = nullptr);

    // Opens the help page (TESSIV_HELP_URL overrides the compiled-in address).
    void showHelp();

    QAction *helpAction() const { return m_helpAction; }

private:
    QAction *m_helpAction = nullptr;
};
