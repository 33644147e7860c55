#pragma once
// The frame a test screen starts from: the exam's title, the Start button and the countdown
// label. A screen whose test is not in the program yet shows its title with the Start button
// disabled.
#include "shell/page_view_controller.h"
#include "shell/screen_outlets.h"

class ExamScreenFrame : public PageViewController
{
    Q_OBJECT
public:
    // `examKey` becomes the page identifier; `title` the shown name.
    ExamScreenFrame(const QString &examKey, const QString &title, QWidget *parent = nullptr);

    const ScreenOutlets &outlets() const { return m_outlets; }

private:
    ScreenOutlets m_outlets;
};
