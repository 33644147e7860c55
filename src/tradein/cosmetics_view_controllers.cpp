/*
 * Builds the two cosmetic questionnaire pages from the tables in cosmetics_rules. On the BRK page
 * each toggle click repaints its icon and posts one grading entry at once, with the toggle
 * disabled until its reply arrives. On the Tavlo page every box click goes through CheckBoxStatus,
 * which keeps single choice, may raise the Apple ID alert and repaints Send from the answer count.
 * storeAndRecord writes the chosen codes to the application delegate and marks the table row; it
 * runs at Send and each time the page is left. viewWillAppear restores the stored codes by
 * clicking their boxes, so a restored answer runs the same path as an operator's click.
 */
#include "tradein/cosmetics_view_controllers.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"
#include "shell/auto_run_control.h"
#include "shell/exam_run_rules.h"
#include "shell/run_state.h"
#include "shell/shell_style.h"
#include "shell/tab_view_controller.h"
#include "shell/table_view_controller.h"
#include "tradein/cosmetics_rules.h"
#include "tradein/partner_request.h"
#include "tradein/tradein_page.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Hands one line to the shared log sender; this file uses level 1 for progress lines and level 3
// only when no trade-in page can be found.
void logLine(const QString &line, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(line, level);
}

// Returns the scroll area and, through the reference, the vertical layout inside it that the
// caller fills. Resizable content follows the viewport width, and top alignment keeps the rows
// packed at the top when they are shorter than the page.
QScrollArea *makeScrollArea(QWidget *page, QVBoxLayout *&content)
{
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("ScrollView"));
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("VerticalStackView"));
    content = new QVBoxLayout(inner);
    content->setAlignment(Qt::AlignTop);
    scroll->setWidget(inner);
    return scroll;
}

// Both bars are reset so the page always opens at its first row, whatever was scrolled on the last
// visit.
void scrollToTop(QScrollArea *scroll)
{
    scroll->verticalScrollBar()->setValue(0);
    scroll->horizontalScrollBar()->setValue(0);
}

} // namespace

// ---- BRK ----

BRKCosmeticsViewController::BRKCosmeticsViewController(QWidget *parent) : PageViewController(parent)
{
    setPageIdentifier(ViewItemKey::brkCosmetics());
    auto *layout = new QVBoxLayout(this);
    QVBoxLayout *content = nullptr;
    ScrollView = makeScrollArea(this, content);
    layout->addWidget(ScrollView);
    const QIcon unchecked(TradeInLook::image(QStringLiteral("unchecked"), 25));
    QHBoxLayout *row = nullptr;
    // Toggles are laid out two to a row: a new row starts when there is none yet or the current
    // one already holds two, so the third toggle opens row two and the fourteen toggles fill seven
    // rows.
    for (const BrkCosmetics::Toggle &t : BrkCosmetics::toggles()) {
        if (!row || row->count() == 2) {
            row = new QHBoxLayout;
            row->setSpacing(80);
            row->setAlignment(Qt::AlignHCenter);
            content->addLayout(row);
        }
        auto *toggle = new QPushButton(t.title);
        // The object name is built from the identifier, giving Q1Button to Q14Button, and the
        // identifier is also kept as a property on the button.
        toggle->setObjectName(QStringLiteral("Q%1Button").arg(t.identifier));
        toggle->setProperty("identifier", t.identifier);
        toggle->setCheckable(true);
        toggle->setFixedSize(250, 50);
        toggle->setIcon(unchecked);
        toggle->setIconSize(QSize(25, 25));
        QFont font = toggle->font();
        font.setBold(true);
        font.setPixelSize(30);
        toggle->setFont(font);
        toggle->setFlat(true);
        // clicked fires after a checkable button has flipped, so CheckBoxStatus reads the state
        // the click just set.
        connect(toggle, &QPushButton::clicked, this, [this, toggle] { CheckBoxStatus(toggle); });
        row->addWidget(toggle);
        toggles.append(toggle);
    }
}

void BRKCosmeticsViewController::viewWillAppear()
{
    scrollToTop(ScrollView);
}

void BRKCosmeticsViewController::viewWillDisappear()
{
    logLine(QStringLiteral("BRKCosmeticsView will disappear"), 1);
}

void BRKCosmeticsViewController::CheckBoxStatus(QPushButton *toggle)
{
    // Checked means damage: it shows the fail icon and sends the fail rank; unchecked sends the
    // pass rank. The rank is the localized text and the type is the toggle's own title.
    const bool on = toggle->isChecked();
    toggle->setIcon(QIcon(TradeInLook::image(on ? QStringLiteral("fail") : QStringLiteral("unchecked"), 25)));
    const QString rank = CustomUtil::localizedString(on ? QStringLiteral("brk_Cosmetics_Result_Fail")
                                                        : QStringLiteral("brk_Cosmetics_Result_Pass"));
    postResult(toggle, toggle->text(), rank);
}

void BRKCosmeticsViewController::postResult(QPushButton *toggle, const QString &type, const QString &rank)
{
    // Each call posts a single entry built from the exam token and serial number read from
    // RunState at the moment of the post.
    logLine(QStringLiteral("BRKCosmetics post TYPE:%1 RANK:%2").arg(type, rank), 1);
    const QUrl url = PartnerRequest::regionalUrl(QLatin1String(BrkCosmetics::kRankPath));
    logLine(QStringLiteral("BRKCosmetics post url: %1").arg(url.toString()), 1);
    // One entry at a time per toggle, so the grades arrive in the order they were given.
    toggle->setEnabled(false);
    PartnerRequest::postJson(url, BrkCosmetics::rankBody(RunState::examToken(), RunState::serialNumber(), rank, type),
                             toggle, [toggle, type](const PartnerReply &reply) {
                                 // The toggle takes clicks again whether the post succeeded or
                                 // failed.
                                 toggle->setEnabled(true);
                                 // The message is filled with arg("%1", type): the lowest marker
                                 // is replaced by a literal %1, left in the text for the reporter,
                                 // and the toggle's title takes the next marker.
                                 if (!reply.ok) {
                                     // The toggle keeps its new state: say so rather than that nothing changed.
                                     // Said with the mark it is about: the operator may be on another page by now.
                                     TradeInLook::reportFailedRequestAbout(
                                         CustomUtil::langStr(QStringLiteral("LOCALIZE_GRADING_MARK_NOT_RECORDED"))
                                             .arg(QStringLiteral("%1"), type),
                                         QStringLiteral("brk cosmetics"), reply, PartnerSide::GradingService,
                                         QStringLiteral("LOCALIZE_PARTNER_INFO_MARK_KEPT"));
                                     return;
                                 }
                                 // A successful reply changes nothing on the page; its object is
                                 // only logged as compact JSON.
                                 logLine(QStringLiteral("post brk cosmetics response: %1").arg(
                                             QString::fromUtf8(QJsonDocument(reply.object).toJson(QJsonDocument::Compact))),
                                         1);
                             });
}

// ---- Tavlo ----

TavloRecycleCosmeticsViewController::TavloRecycleCosmeticsViewController(QWidget *parent) : PageViewController(parent)
{
    // Each question adds a title label and then one row of answer boxes, so buttonArray ends up in
    // the same order as the question table.
    setPageIdentifier(ViewItemKey::tavloCosmetics());
    auto *layout = new QVBoxLayout(this);
    QVBoxLayout *content = nullptr;
    ScrollView = makeScrollArea(this, content);
    // The scroll area gets the stretch, which keeps Send fixed below it, centred.
    layout->addWidget(ScrollView, 1);
    for (const TavloCosmetics::Question &q : TavloCosmetics::questions()) {
        auto *title = new QLabel(q.title);
        QFont font = title->font();
        font.setPixelSize(18);
        title->setFont(font);
        title->setMinimumHeight(60);
        content->addWidget(title);
        auto *row = new QHBoxLayout;
        row->setSpacing(20);
        row->setAlignment(Qt::AlignLeft);
        for (const TavloCosmetics::Answer &a : q.answers) {
            auto *box = new QPushButton(a.title);
            box->setObjectName(QStringLiteral("box%1").arg(a.code));
            box->setProperty("identifier", a.code);
            box->setCheckable(true);
            box->setMinimumSize(200, 30);
            box->setFixedHeight(30);
            paintBox(box);
            connect(box, &QPushButton::clicked, this, [this, box] { CheckBoxStatus(box); });
            row->addWidget(box);
            buttonArray.append(box);
        }
        content->addLayout(row);
    }
    SendButton = new QPushButton(this);
    SendButton->setObjectName(QStringLiteral("SendButton"));
    SendButton->setMinimumSize(160, 50);
    connect(SendButton, &QPushButton::clicked, this, &TavloRecycleCosmeticsViewController::SendButtonPressed);
    layout->addWidget(SendButton, 0, Qt::AlignHCenter);
    // Send starts grey and disabled; the first box click enables it.
    paintSend(false);
    SendButton->setEnabled(false);
}

// Must be called after every change to a box's checked state, because the sheet is chosen here
// from that state and not from a :checked rule.
void TavloRecycleCosmeticsViewController::paintBox(QPushButton *box)
{
    // The window's own text colour on the window, so an answer reads on a light window and on a
    // dark one alike; a chosen answer shows the same pair inverted.
    box->setStyleSheet(box->isChecked()
                           ? QStringLiteral("QPushButton { background: palette(window-text); color: palette(window);"
                                            " border: 1px solid palette(window-text); font-size: 14px; padding: 0 10px; }")
                           : QStringLiteral("QPushButton { background: transparent; color: palette(window-text);"
                                            " border: 1px solid palette(window-text); font-size: 14px; padding: 0 10px; }"));
}

void TavloRecycleCosmeticsViewController::paintSend(bool ready)
{
    // The flag is what the public sendLooksReady() getter returns, so it must change together with
    // the colour.
    m_sendReady = ready;
    paintShellButton(SendButton, CustomUtil::localizedString(QStringLiteral("Send")),
                     ready ? TradeInLook::blue() : TradeInLook::lightGrey(), 30);
}

// Linear search over the boxes by their identifier property; returns nullptr for a code with no
// box, which CheckBoxStatus skips.
QPushButton *TavloRecycleCosmeticsViewController::boxOfCode(const QString &code) const
{
    for (QPushButton *box : buttonArray)
        if (box->property("identifier").toString() == code)
            return box;
    return nullptr;
}

// Reads the identifier of each checked box in buttonArray order.
QStringList TavloRecycleCosmeticsViewController::chosenCodes() const
{
    QStringList codes;
    for (const QPushButton *box : buttonArray)
        if (box->isChecked())
            codes << box->property("identifier").toString();
    return codes;
}

// setChecked does not emit clicked, so a box switched off here does not run CheckBoxStatus again.
void TavloRecycleCosmeticsViewController::toggleOffForButton(QPushButton *box)
{
    box->setChecked(false);
    paintBox(box);
}

// The box is repainted first, for both directions. Only switching a box on switches off the other
// answers of its question, of which the optional question has none, and may show the modal Apple
// ID alert. Switching a box off only repaints it and recounts.
void TavloRecycleCosmeticsViewController::CheckBoxStatus(QPushButton *box)
{
    paintBox(box);
    if (box->isChecked()) {
        const QString code = box->property("identifier").toString();
        for (const QString &other : TavloCosmetics::codesSwitchedOffBy(code))
            if (QPushButton *b = boxOfCode(other))
                toggleOffForButton(b);
        if (TavloCosmetics::warnsAboutAppleId(code))
            LaunchAlerts::runModal(AlertSpec{CustomUtil::localizedString(QStringLiteral("ALERT_Apple_ID")),
                                             CustomUtil::localizedString(QStringLiteral("ALERT_Apple_ID_Info")),
                                             {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK"))},
                                             false});
    }
    // Send is enabled after any click, even one that leaves no answers. For example, with seven
    // required answers the count is 7, Send stays grey but can be pressed, and SendButtonPressed
    // then records the row not tested and stays on the page.
    SendButton->setEnabled(true);
    paintSend(TavloCosmetics::sendLooksReady(TavloCosmetics::answerCount(chosenCodes())));
}

// Codes are stored as integers, in table order, and are read back as integers by viewWillAppear.
// The row is marked passed at a count of 8 or more and not tested below that, for example at 5;
// answers of the optional question never count.
int TavloRecycleCosmeticsViewController::storeAndRecord()
{
    const QStringList codes = chosenCodes();
    QVariantList stored;
    for (const QString &code : codes)
        stored << code.toInt();
    if (AppDelegate *app = AppDelegate::shared())
        app->setTavloCosmeticArray(stored);
    const int count = TavloCosmetics::answerCount(codes);
    if (TavloCosmetics::isComplete(count))
        TableViewController::checkbox(ViewItemKey::tavloCosmetics());
    else
        TableViewController::NotTestedBox(ViewItemKey::tavloCosmetics());
    logLine(QStringLiteral("testDelegate.TavloCosmeticArray: %1").arg(codes.join(QStringLiteral(", "))), 1);
    return count;
}

// Nothing happens beyond recording unless the count is complete. When it is, the trade-in
// container's tab index is looked up; a negative index is logged and the page stays, otherwise the
// tab number is set before tabUpdated is posted.
void TavloRecycleCosmeticsViewController::SendButtonPressed()
{
    if (!TavloCosmetics::isComplete(storeAndRecord()))
        return;
    // The trade-in container, found by its identifier.
    const int page = TabViewController::getTabNumWithIdentifier(ExamRunRules::recycleContainerIdentifier());
    if (page < 0) {
        logLine(QStringLiteral("TavloCosmetics: no trade-in page to show"), 3);
        return;
    }
    RunState::setTabNumber(page);
    NotificationCenter::defaultCenter().post(QStringLiteral("tabUpdated"));
}

// Showing this page while auto-run runs marks the run complete and posts AutoRunComplete.
void TavloRecycleCosmeticsViewController::viewWillAppear()
{
    logLine(QStringLiteral("TavloRecycleCosmeticsView will appear"), 1);
    scrollToTop(ScrollView);
    AutoRunControl *autoRun = AutoRunControl::AutoRun();
    if (autoRun->Running()) {
        autoRun->setComplete(true);
        NotificationCenter::defaultCenter().post(QStringLiteral("AutoRunComplete"));
    }
    const AppDelegate *app = AppDelegate::shared();
    // With no delegate or no stored array, nothing is restored.
    const QVariantList stored = app ? app->TavloCosmeticArray().value_or(QVariantList()) : QVariantList();
    // Each stored code is matched against every box. The isChecked guard matters because click()
    // would switch an already chosen box off. Each click runs CheckBoxStatus, so single choice,
    // the Apple ID alert and Send's colour and enabled state apply to restored answers too.
    for (const QVariant &code : stored)
        for (QPushButton *box : std::as_const(buttonArray))
            if (box->property("identifier").toInt() == code.toInt() && !box->isChecked())
                box->click();
}

// Recording on every leave keeps the stored codes and the row in step with the boxes even when
// Send was never pressed.
void TavloRecycleCosmeticsViewController::viewWillDisappear()
{
    storeAndRecord();
}
