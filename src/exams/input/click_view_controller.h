#pragma once
// The left and right click screens: each passes when, during its test, one click of its kind
// reaches the screen (a primary press for the left test, a secondary press for the right test).
// The right screen first shows, in a sheet with a picture, how a secondary click is made on this
// machine, by the trackpad's secondary-click setting read at every Start; the sheet leaves the
// secondary click on the screen to the test, so a click made while it is up counts.
#include "exams/exam_screen_frame.h"

#include <QVariant>

class ExamItem;
class QLabel;

class ClickViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    enum class Kind { primary, secondary };
    ClickViewController(Kind kind, const ExamItem *item, QWidget *parent = nullptr);

    void viewWillAppear() override;
    void startTesting() override;
    void DoneButtonPressed() override;
    void FailButtonPressed() override;
    void timeOut() override;

    // A click that reaches the screen: passes when it is of the screen's kind, a test runs and the
    // row is not passed yet.
    void mouseDown(Qt::MouseButton button);

    QLabel *instructionLabel() const { return m_instruction; }
    bool instructionIsOrange() const { return m_orange; }
    // The right screen's pictures: the trackpad and the three ways (empty on the left screen).
    QLabel *touchPadImage() const { return m_touchPadImage; }
    QLabel *pictureOf(int secondaryClickKind) const;
    // The secondary-click setting as read at the last Start.
    QVariant userDefaultsValue() const { return m_userDefaultsValue; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setOrange(bool orange);
    void hidePictures();

    Kind m_kind;
    QLabel *m_instruction = nullptr;
    QLabel *m_touchPadImage = nullptr;
    QList<QLabel *> m_pictures; // by setting: two fingers, left corner, right corner
    QVariant m_userDefaultsValue;
    bool m_orange = false;
};

class LeftClickViewController : public ClickViewController
{
    Q_OBJECT
public:
    explicit LeftClickViewController(QWidget *parent = nullptr);
};

class RightClickViewController : public ClickViewController
{
    Q_OBJECT
public:
    explicit RightClickViewController(QWidget *parent = nullptr);
};
