#pragma once
// The controller of the one main window: titles it "Tessiv" and keeps it filling the usable area
// of its screen (without menu bar and Dock) whenever it becomes the active window, unless it is in
// full screen. Swapping the window's content fits it again. Closing it ends the program. It is the
// window the program's alerts hang from.
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

class WindowController : public QObject
{
    Q_OBJECT
public:
    // Controls `window`, or a window of its own when none is given.
    explicit WindowController(QMainWindow *window = nullptr, QObject *parent = nullptr);
    ~WindowController() override;

    QMainWindow *window() const { return m_window; }

    void windowDidLoad();
    // Fits the window to its screen's available geometry (nothing in full screen).
    void windowDidBecomeMain();
    // Replaces the window's content and fits the window again.
    void setContentWidget(QWidget *content);

    // The frame a window should get: unchanged in full screen, else the available area.
    static QRect fittedFrame(bool fullScreen, const QRect &currentFrame, const QRect &available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QMainWindow> m_window;
    bool m_ownsWindow = false;
};
