/*
 * Builds the widgets every test screen shares and stacks them in one vertical layout on the
 * screen: title, content layout, countdown and Start button, from top to bottom.
 */
#include "shell/screen_outlets.h"

#include "app/custom_util.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ScreenOutlets buildScreenOutlets(QWidget *screen, const QString &title)
{
    ScreenOutlets outlets;
    outlets.titleLabel = new QLabel(title, screen);
    outlets.titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    outlets.titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = outlets.titleLabel->font();
    titleFont.setPointSize(24);
    titleFont.setBold(true);
    outlets.titleLabel->setFont(titleFont);

    outlets.countDownLabel = new QLabel(screen);
    outlets.countDownLabel->setObjectName(QStringLiteral("CountDownLabel"));
    outlets.countDownLabel->setAlignment(Qt::AlignCenter);

    outlets.startButton = new QPushButton(CustomUtil::localizedString(QStringLiteral("Start")), screen);
    outlets.startButton->setObjectName(QStringLiteral("StartButton"));
    outlets.startButton->setMinimumSize(200, 50);

    outlets.contentLayout = new QVBoxLayout;
    // The layout installs itself on `screen`; the labels and button are already its children, and
    // the content layout is taken in when it is added below.
    auto *layout = new QVBoxLayout(screen);
    layout->addWidget(outlets.titleLabel);
    // Stretch 1 gives all spare height to the screen's own content, so the title, countdown and
    // button keep their natural heights.
    layout->addLayout(outlets.contentLayout, 1);
    layout->addWidget(outlets.countDownLabel);
    layout->addWidget(outlets.startButton, 0, Qt::AlignHCenter);
    return outlets;
}
