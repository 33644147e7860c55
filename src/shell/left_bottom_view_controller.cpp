/*
 * Drives the panel's buttons through NotificationCenter. Unless RunState reports a locked panel,
 * the warranty and contact buttons switch the tab to their page and post tabUpdated. Each button
 * turns back to Off when that page's disappearance notice arrives. The trade-in button toggles
 * m_recycling: the first press disables the other buttons and the side list and moves to the
 * trade-in container. giveShellBack undoes all of that and is reached either by a confirmed
 * abandonment or by RecycleComplete. Observers are added in the constructor and removed in the
 * destructor.
 */
#include "shell/left_bottom_view_controller.h"

#include "app/app_delegate.h"
#include "app/controll_center.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"
#include "shell/exam_run_rules.h"
#include "shell/run_state.h"
#include "shell/shell_style.h"
#include "shell/tab_view_controller.h"

#include <QPushButton>
#include <QVBoxLayout>

LeftBottomViewController::LeftBottomViewController(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(6);
    m_warrantyButton = new QPushButton(this);
    m_warrantyButton->setObjectName(QStringLiteral("WarrantyButton"));
    m_contactButton = new QPushButton(this);
    m_contactButton->setObjectName(QStringLiteral("ContactButton"));
    // The trade-in button stands above the page buttons in the partner editions; the other
    // editions have no trade-in flow, so it goes at once.
    m_recycleButton = new QPushButton(this);
    m_recycleButton->setObjectName(QStringLiteral("RecycleButton"));
    // The button is connected before it may be deleted. Deleting it drops the connection and nulls
    // the QPointer, which every later use tests.
    connect(m_recycleButton, &QPushButton::clicked, this, &LeftBottomViewController::RecycleButtonPressed);
    const bool partner = ControllCenter::shared().isPartnerEdition();
    if (!partner)
        delete m_recycleButton.data();
    // Null buttons are skipped, so the layout of the other editions holds only the warranty and
    // contact buttons, which the smaller fixed height below fits.
    for (QPushButton *b : {m_recycleButton.data(), m_warrantyButton, m_contactButton}) {
        if (!b)
            continue;
        b->setMinimumHeight(30);
        layout->addWidget(b);
    }
    setFixedHeight(partner ? 111 : 75);
    connect(m_warrantyButton, &QPushButton::clicked, this, &LeftBottomViewController::WarrantyButtonPressed);
    connect(m_contactButton, &QPushButton::clicked, this, &LeftBottomViewController::ContactButtonPressed);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(QStringLiteral("tabUpdated"));
    SetStatusForWarrantyButton(m_warrantyButton, QStringLiteral("Off"));
    SetStatusForContactButton(m_contactButton, QStringLiteral("Off"));
    SetStatusForRecycleButton(QStringLiteral("Sell"));
    // Only the editions that keep the trade-in button listen for RecycleComplete, so giveShellBack
    // is never reached this way without the button.
    if (partner)
        center.addObserver(this, QStringLiteral("RecycleComplete"),
                           [this](const QVariantMap &) { recycleCompleted(); });
    center.addObserver(this, QStringLiteral("warrantyPageDisappeared"),
                       [this](const QVariantMap &) { warrantyPageDisappeared(); });
    center.addObserver(this, QStringLiteral("contactPageDisappeared"),
                       [this](const QVariantMap &) { contactPageDisappeared(); });
}

LeftBottomViewController::~LeftBottomViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

bool LeftBottomViewController::openPage(const QString &pageKey, const char *refusedLine)
{
    // While the panel is locked, a press only writes the given line to the console and leaves the
    // button's colour as it was.
    if (RunState::lockPanel()) {
        TESSIV_CONSOLE(QString::fromLatin1(refusedLine));
        return false;
    }
    // The page's row in the side table is turned into its tab number; posting tabUpdated lets
    // observers show that tab.
    const qsizetype row = TabViewController::getTableRowWithIdentifier(pageKey);
    RunState::setTabNumber(TabViewController::getTabNumWithTableRowNew(int(row)));
    NotificationCenter::defaultCenter().post(QStringLiteral("tabUpdated"));
    return true;
}

void LeftBottomViewController::WarrantyButtonPressed()
{
    // The button turns On only when the page was actually opened.
    if (openPage(ViewItemKey::warrantyPage(), "WarrantyButtonPressed but testDelegate.LockPanel == 1"))
        SetStatusForWarrantyButton(m_warrantyButton, QStringLiteral("On"));
}

void LeftBottomViewController::ContactButtonPressed()
{
    if (openPage(ViewItemKey::contactPage(), "ContactButtonPressed but testDelegate.LockPanel == 1"))
        SetStatusForContactButton(m_contactButton, QStringLiteral("On"));
}

void LeftBottomViewController::RecycleButtonPressed()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (m_recycling) {
        // The second press, while the trade-in is under way: the way out, once confirmed.
        const auto langText = [](const char *key) { return CustomUtil::langStr(QLatin1String(key)); };
        // Going on is the default, and Escape's answer: only the abandon button itself abandons.
        AlertSpec confirm{langText("LOCALIZE_TRADEIN_ABANDON"), langText("LOCALIZE_TRADEIN_ABANDON_INFO"),
                          {langText("LOCALIZE_TRADEIN_ABANDON_CONTINUE"), langText("LOCALIZE_TRADEIN_ABANDON_CONFIRM")},
                          false};
        confirm.escapeButton = 0;
        // The trade-in may have ended while the question was open; a question the program's end
        // closed answers nothing.
        if (LaunchAlerts::runModal(confirm) != LaunchAlerts::kFirstButton + 1 || !m_recycling)
            return;
        // Reached only when the answer was the second button, the abandon confirmation, and the
        // trade-in is still under way.
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("trade-in abandoned"), 1u);
        // The notice goes out before giveShellBack resets the state and leaves the trade-in tab.
        center.post(QStringLiteral("RecycleAbandoned"));
        giveShellBack();
        return;
    }
    m_recycling = true;
    SetStatusForRecycleButton(QStringLiteral("Selling"));
    // The trade-in button stays enabled: its second press abandons the trade-in.
    for (QPushButton *b : {m_contactButton, m_warrantyButton})
        b->setEnabled(false);
    // Both notices carry a bool of false; giveShellBack posts the same keys with true.
    center.post(QStringLiteral("enableTable"), {{QStringLiteral("bool"), false}});
    center.post(QStringLiteral("EnableAutoRunButton"), {{QStringLiteral("bool"), false}});
    // The trade-in container, found by its identifier (the evaluation page is the host's last page).
    const int page = TabViewController::getTabNumWithIdentifier(ExamRunRules::recycleContainerIdentifier());
    // A negative result means no tab has that identifier. The tab number then stays as it was, but
    // the buttons, side list and AutoRun button stay switched off and the state stays Selling.
    if (page >= 0) {
        RunState::setTabNumber(page);
        center.post(QStringLiteral("tabUpdated"));
    }
    center.post(QStringLiteral("RecycleTabUpdated"), {{QStringLiteral("tab"), 0}});
}

void LeftBottomViewController::recycleCompleted()
{
    giveShellBack();
}

void LeftBottomViewController::giveShellBack()
{
    m_recycling = false;
    SetStatusForRecycleButton(QStringLiteral("Sell"));
    // The null test covers editions whose trade-in button was deleted in the constructor.
    for (QPushButton *b : {m_contactButton, m_warrantyButton, m_recycleButton.data()})
        if (b)
            b->setEnabled(true);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The page host leaves the trade-in for the first row's page (shown by its tab: the row may be
    // selected already), so the next press of the button starts a new trade-in.
    RunState::setSelectedRow(0);
    center.post(QStringLiteral("SelectedRowUpdated"));
    RunState::setTabNumber(TabViewController::getTabNumWithTableRowNew(0));
    center.post(QStringLiteral("tabUpdated"));
    center.post(QStringLiteral("enableTable"), {{QStringLiteral("bool"), true}});
    center.post(QStringLiteral("EnableAutoRunButton"), {{QStringLiteral("bool"), true}});
}

void LeftBottomViewController::SetStatusForRecycleButton(const QString &status)
{
    // Without this test, the calls from the constructor and from giveShellBack would reach a
    // deleted button in editions that remove it.
    if (!m_recycleButton)
        return;
    // The status string itself is the localization key for the title. Selling is painted salmon
    // and Sell blue, both at size 20.
    if (status == QLatin1String("Selling"))
        paintShellButton(m_recycleButton, CustomUtil::localizedString(status), ShellColours::salmon(), 20);
    else if (status == QLatin1String("Sell"))
        paintShellButton(m_recycleButton, CustomUtil::localizedString(status), ShellColours::blue(), 20);
}

void LeftBottomViewController::warrantyPageDisappeared()
{
    SetStatusForWarrantyButton(m_warrantyButton, QStringLiteral("Off"));
}

void LeftBottomViewController::contactPageDisappeared()
{
    SetStatusForContactButton(m_contactButton, QStringLiteral("Off"));
}

void LeftBottomViewController::paint(QPushButton *button, const QString &titleKey, const QString &status,
                                     QString &stored)
{
    // Any status other than On or Off returns before painting, so the stored status keeps its
    // previous value.
    QColor colour;
    if (status == QLatin1String("Off"))
        colour = ShellColours::blue();
    else if (status == QLatin1String("On"))
        colour = ShellColours::salmon();
    else
        return;
    paintShellButton(button, CustomUtil::localizedString(titleKey), colour, 20);
    // stored refers to the status member of the matching button, so warrantyStatus and
    // contactStatus report the last state actually painted.
    stored = status;
}

void LeftBottomViewController::SetStatusForWarrantyButton(QPushButton *button, const QString &status)
{
    // The title key is fixed per button; only the colour follows the status.
    paint(button, QStringLiteral("WarrantyPage"), status, m_warrantyStatus);
}

void LeftBottomViewController::SetStatusForContactButton(QPushButton *button, const QString &status)
{
    paint(button, QStringLiteral("ContactPage"), status, m_contactStatus);
}
