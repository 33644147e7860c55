#pragma once
// The three widgets every test screen shows, under the object names the screens look them up by:
// "TitleLabel" (the exam's name), "StartButton" and "CountDownLabel"; between the title and the
// countdown a layout for the screen's own content.
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

struct ScreenOutlets
{
    QLabel *titleLabel = nullptr;
    QPushButton *startButton = nullptr;
    QLabel *countDownLabel = nullptr;
    QVBoxLayout *contentLayout = nullptr;
};

// Lays the outlets out on `screen` (which must have no layout yet) and returns them.
ScreenOutlets buildScreenOutlets(QWidget *screen, const QString &title);
