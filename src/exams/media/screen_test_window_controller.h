#pragma once
// The pixel test window: the program's second window, full screen on the main display at full
// brightness. The operator circles faulty pixels with a primary click on a white stage, then on a
// black one, ending each stage with a secondary click (right button or Control-click). The window
// reports its end with exactly one of "ScreenTestPassed", "ScreenTestFailed" and
// "ScreenTestCanceled", and puts the brightness it read back when it closes.
#include "exams/media/pixel_test.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class ScreenTestWindowController;

// The window's content: the stage's colour and the circles.
class ScreenTestView : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenTestView(ScreenTestWindowController *controller);
    QColor stageColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    ScreenTestWindowController *m_controller;
};

class ScreenTestWindowController : public QObject
{
    Q_OBJECT
public:
    explicit ScreenTestWindowController(QObject *parent = nullptr);
    ~ScreenTestWindowController() override;

    // Loads the window on first use (white stage, brightness 1.0, full screen) and shows it.
    void showWindow();
    QWidget *window() const;
    ScreenTestView *contentView() const { return m_view; }
    bool isFullScreen() const;

    int process() const { return m_stages.process(); }
    bool passedBool() const { return m_stages.passed(); }
    bool isTestFinished() const { return m_testFinished; }
    const QList<QPointF> &circledArray() const { return m_stages.circles(); }
    std::optional<float> oldBrightness() const { return m_brightness.savedBrightness(); }

    // The operator's clicks, in the content view's coordinates.
    void mouseDown(QPointF location);
    void rightMouseDown();

    void testFinishedWithResult(bool passed);
    void testCanceled();

    // The window's own events.
    void windowWillClose();
    void windowDidExitFullScreen();

private:
    void windowDidLoad();
    void closeWindow();

    class Window;
    QPointer<Window> m_window;
    ScreenTestView *m_view = nullptr;
    PixelTestStages m_stages;
    DisplayBrightness m_brightness;
    bool m_testFinished = false;
    bool m_closing = false;
};
