#include "exams/input/click_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/drawn_picture.h"
#include "exams/secondary_click.h"
#include "platform/user_defaults.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QMouseEvent>

namespace {

const QColor &systemOrange()
{
    static const QColor orange(255, 149, 0);
    return orange;
}

// A trackpad seen from above with the place of a secondary click marked: two fingertips, or the
// bottom-left or bottom-right corner.
QPixmap secondaryClickPicture(int kind)
{
    return drawnPicture(240, 160, [kind](QPainter &painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(69, 165, 224, 190));
        switch (kind) {
        case SecondaryClick::twoFingers:
            painter.drawEllipse(QPointF(100, 80), 16, 16);
            painter.drawEllipse(QPointF(140, 80), 16, 16);
            break;
        case SecondaryClick::leftCorner: painter.drawRoundedRect(QRectF(10, 100, 70, 50), 8, 8); break;
        case SecondaryClick::rightCorner: painter.drawRoundedRect(QRectF(160, 100, 70, 50), 8, 8); break;
        default: break;
        }
    });
}

QPixmap trackpadPicture()
{
    return drawnPicture(240, 160, [](QPainter &painter) {
        painter.setPen(QPen(QColor(120, 120, 120), 3));
        painter.setBrush(QColor(225, 225, 228));
        painter.drawRoundedRect(QRectF(4, 4, 232, 152), 14, 14);
    });
}

// The trackpad with one fingertip pressing it, where a primary click is made.
QPixmap primaryClickPicture()
{
    QPixmap picture = trackpadPicture();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(69, 165, 224, 190));
    painter.drawEllipse(QPointF(120, 96), 16, 16);
    return picture;
}

} // namespace

ClickViewController::ClickViewController(Kind kind, const ExamItem *item, QWidget *parent)
    : ExamScreenFrame(item->key(), item->name(), parent), m_kind(kind)
{
    const bool left = kind == Kind::primary;
    CycleOptions &cycle = cycleOptions();
    // Fail stays on the page; the time-out moves on while an auto run goes on.
    cycle.swipe = Swipe::nextOnly;
    cycle.fail.when = MoveWhen::never;
    cycle.afterTimeOut = {MoveWhen::running, MoveBy::nextQueued};
    cycle.appearLog = left ? QStringLiteral("Left Click View Did Appear") : QStringLiteral("Right Click View Did Appear");
    cycle.doneLog = left ? QStringLiteral("Left Click Done") : QStringLiteral("Right Click Done");
    cycle.failLog = left ? QStringLiteral("Left Click Failed") : QStringLiteral("Right Click Failed");
    // The click decides; the operator fails the test by letting the countdown run out.
    setUsesVerdictButtons(false);

    m_instruction = new QLabel(CustomUtil::langStr(left ? QStringLiteral("LOCALIZE_EXAM_LEFT_CLICK_HINT")
                                                       : QStringLiteral("LOCALIZE_EXAM_RIGHT_CLICK_HINT")),
                               this);
    m_instruction->setObjectName(left ? QStringLiteral("leftMouseLabel") : QStringLiteral("rightMouseLabel"));
    m_instruction->setAlignment(Qt::AlignCenter);
    m_instruction->setWordWrap(true);
    QFont font = m_instruction->font();
    font.setPointSize(20);
    m_instruction->setFont(font);
    // The instruction keeps its place under the title whether the pictures show or not.
    m_instruction->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    contentLayout()->addWidget(m_instruction);

    if (left) {
        auto *picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("PrimaryClickImage"));
        picture->setPixmap(primaryClickPicture());
        contentLayout()->addWidget(picture, 0, Qt::AlignCenter);
    } else {
        auto *pictures = new QGridLayout;
        m_touchPadImage = new QLabel(this);
        m_touchPadImage->setObjectName(QStringLiteral("TouchPadImage"));
        m_touchPadImage->setPixmap(trackpadPicture());
        pictures->addWidget(m_touchPadImage, 0, 0, Qt::AlignCenter);
        const QStringList names{QStringLiteral("TwoFingerTapImage"), QStringLiteral("LeftCornerTapImage"),
                                QStringLiteral("RightCornerTapImage")};
        for (int i = 0; i < names.size(); ++i) {
            auto *picture = new QLabel(this);
            picture->setObjectName(names[i]);
            picture->setPixmap(secondaryClickPicture(i));
            pictures->addWidget(picture, 0, 0, Qt::AlignCenter);
            m_pictures.append(picture);
        }
        contentLayout()->addLayout(pictures);
        hidePictures();
    }
    contentLayout()->addStretch(1);
}

QLabel *ClickViewController::pictureOf(int secondaryClickKind) const
{
    return m_pictures.value(secondaryClickKind, nullptr);
}

void ClickViewController::hidePictures()
{
    if (m_touchPadImage)
        m_touchPadImage->hide();
    for (QLabel *picture : m_pictures)
        picture->hide();
}

void ClickViewController::setOrange(bool orange)
{
    m_orange = orange;
    QPalette palette = m_instruction->palette();
    palette.setColor(QPalette::WindowText,
                     orange ? systemOrange() : QApplication::palette(m_instruction).color(QPalette::WindowText));
    m_instruction->setPalette(palette);
}

void ClickViewController::viewWillAppear()
{
    ExamScreenFrame::viewWillAppear();
    setOrange(false);
    hidePictures();
}

void ClickViewController::startTesting()
{
    // The setting is read anew at every Start.
    if (m_kind == Kind::secondary)
        m_userDefaultsValue = platform::userDefaults().value(QLatin1String(SecondaryClick::kTrackpadSuite),
                                                              QLatin1String(SecondaryClick::kSettingKey));
    setOrange(false);
    ExamScreenFrame::startTesting();
    if (m_kind != Kind::secondary)
        return;
    static const char *const infoKeys[] = {"LOCALIZE_EXAM_RIGHT_CLICK_WARN_INFO_TWO_FINGER",
                                           "LOCALIZE_EXAM_RIGHT_CLICK_WARN_INFO_LEFT_CORNER",
                                           "LOCALIZE_EXAM_RIGHT_CLICK_WARN_INFO_RIGHT_CORNER"};
    const std::optional<SecondaryClick::Kind> setting = SecondaryClick::kindOf(m_userDefaultsValue);
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_RIGHT_CLICK_WARN_MESSAGE")),
                                   setting ? CustomUtil::langStr(QLatin1String(infoKeys[*setting])) : QString(), {});
    // However the sheet ends, the pictures go with it. It tells how to make the click the test
    // waits for, and does not hold that click: a secondary click on the screen counts while the
    // sheet is still up.
    presentSheet(sheet, [this](int) { hidePictures(); },
                 [this](const QMouseEvent &event) {
                     return event.button() == Qt::RightButton
                            && rect().contains(mapFromGlobal(event.globalPosition().toPoint()));
                 });
    if (setting) {
        m_pictures[*setting]->show();
        m_touchPadImage->show();
    }
}

void ClickViewController::mouseDown(Qt::MouseButton button)
{
    const Qt::MouseButton wanted = m_kind == Kind::primary ? Qt::LeftButton : Qt::RightButton;
    if (button == wanted && isTesting() && !isTestPassed())
        DoneButtonPressed();
}

void ClickViewController::mousePressEvent(QMouseEvent *event)
{
    mouseDown(event->button());
    event->accept();
}

void ClickViewController::DoneButtonPressed()
{
    // The instruction turns orange with a pass after a Start (it toggles, as the label always did).
    setOrange(!m_orange);
    ExamScreenFrame::DoneButtonPressed();
}

void ClickViewController::FailButtonPressed()
{
    if (m_orange)
        setOrange(false);
    ExamScreenFrame::FailButtonPressed();
}

void ClickViewController::timeOut()
{
    // The failure is recorded without a log line and the test ends as by Stop, so a later click
    // no longer counts; the hand-over follows (afterTimeOut).
    finishTest(int(ExamItem::resultFailed), HandOver{MoveWhen::never, MoveBy::nextQueued}, QString());
}

LeftClickViewController::LeftClickViewController(QWidget *parent)
    : ClickViewController(Kind::primary, ExamItem::leftClick(), parent)
{
}

RightClickViewController::RightClickViewController(QWidget *parent)
    : ClickViewController(Kind::secondary, ExamItem::rightClick(), parent)
{
}
