/*
 * Holds the machinery the trade-in pages share: a view loaded once, two nested QObject contexts
 * that own partner requests, and the TradeInLook helpers for colours, drawn images, page buttons,
 * tab requests and alerts. Requests sent for the trade-in hang on the trade-in context, and a
 * page's own requests hang on the page context, which is that context's child. So leave() deletes
 * only the page's requests and endTradeIn() deletes both. Each partner failure passes through
 * failureAlert, which logs at level 3 and builds a plain-text alert; reportFailure runs it
 * modally, and failedRequestAlertAbout returns it unshown.
 */
#include "tradein/tradein_page.h"

#include "app/custom_util.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"
#include "shell/shell_style.h"
#include "tradein/partner_request.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

void TradeInPage::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    // The flag is set before viewDidLoad runs, so a nested call from inside viewDidLoad returns at
    // once instead of loading twice.
    m_loaded = true;
    viewDidLoad();
}

QObject *TradeInPage::tradeInContext()
{
    // Made on first use as a child of the page; after endTradeIn the next request gets a fresh
    // context.
    if (!m_tradeIn)
        m_tradeIn = new QObject(this);
    return m_tradeIn;
}

QObject *TradeInPage::pageContext()
{
    // Parenting to the trade-in context means deleting that context also deletes this one.
    if (!m_page)
        m_page = new QObject(tradeInContext());
    return m_page;
}

void TradeInPage::leave(Leaving how)
{
    // The requests' clients belong to the context: deleting it aborts them, and their handlers,
    // connected through it, never run.
    delete m_page;
    // Nulled so the next visit's first request builds a new context.
    m_page = nullptr;
    // Runs after the handlers are gone, so buttons restored here cannot be changed afterwards by a
    // late reply.
    pageLeft(how);
}

void TradeInPage::postForTradeIn(const QUrl &url, const QJsonObject &body, const QString &what,
                                 const QString &subjectKey, TradeInReplyHandler done)
{
    // The trade-in context keeps the reply alive when the operator leaves the page, but not after
    // endTradeIn.
    PartnerRequest::postJson(url, body, tradeInContext(),
                             [what, subjectKey, done = std::move(done)](const PartnerReply &reply) {
                                 // An empty optional from done means there is nothing to tell;
                                 // otherwise the failure is alerted under the translated subject.
                                 if (const std::optional<PartnerReply> failure = done(reply))
                                     TradeInLook::reportFailedRequestAbout(CustomUtil::langStr(subjectKey), what,
                                                                           *failure);
                             });
}

void TradeInPage::endTradeIn()
{
    // The page's own context goes with the trade-in's, its parent.
    delete m_tradeIn;
    m_tradeIn = nullptr;
    // m_page was already deleted as m_tradeIn's child, so it is only nulled here; deleting it
    // again would free it twice.
    m_page = nullptr;
    clearTradeIn();
}

namespace TradeInLook {

QColor blue() { return ShellColours::blue(); }
QColor lightGrey() { return QColor(211, 211, 211); }
QColor salmon() { return ShellColours::salmon(); }

QPixmap image(const QString &name, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 2 px on each side; with size 40 the box is (2,2,36,36).
    const QRectF box(2, 2, size - 4, size - 4);
    if (name == QLatin1String("rabbit")) {
        p.setBrush(blue());
        p.setPen(Qt::NoPen);
        // With size 40 the body spans x 8–32 and y 16–38, and the two ears are 5.6 by 18 at x 12
        // and 22.4.
        p.drawEllipse(box.adjusted(size * 0.15, size * 0.35, -size * 0.15, 0));
        p.drawEllipse(QRectF(size * 0.3, 2, size * 0.14, size * 0.45));
        p.drawEllipse(QRectF(size * 0.56, 2, size * 0.14, size * 0.45));
    } else {
        p.setPen(QPen(QColor(120, 120, 120), 2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 3, 3);
        if (name == QLatin1String("fail")) {
            p.setPen(QPen(salmon(), 3));
            p.drawLine(box.topLeft() + QPointF(4, 4), box.bottomRight() - QPointF(4, 4));
            p.drawLine(box.topRight() + QPointF(-4, 4), box.bottomLeft() + QPointF(4, -4));
        }
    }
    return pixmap;
}

QLabel *makeTitleLabel(QWidget *parent, const QString &objectName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    QFont font = label->font();
    font.setPointSize(24);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton *makePageButton(QWidget *parent, const QString &objectName, const QString &titleKey)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    // setPageButtonEnabled reads this key back to repaint the title in the right colour.
    button->setProperty("titleKey", titleKey);
    button->setMinimumSize(160, 50);
    setPageButtonEnabled(button, true);
    return button;
}

void addPageButtons(QWidget *page, QBoxLayout *layout, QPushButton *&previous, QPushButton *&forward, int previousTab,
                    const QString &forwardObjectName, const QString &forwardTitleKey)
{
    previous = makePageButton(page, QStringLiteral("PreviousButton"), QStringLiteral("Previous"));
    forward = makePageButton(page, forwardObjectName, forwardTitleKey);
    auto *row = new QHBoxLayout;
    row->addWidget(previous);
    row->addStretch(1);
    row->addWidget(forward);
    // The stretch before the row keeps the buttons at the foot of the page.
    layout->addStretch(1);
    layout->addLayout(row);
    // With the page as the connection's context, the connection ends with the page; the page is
    // passed as `from` so a stale request moves nobody.
    QObject::connect(previous, &QPushButton::clicked, page, [page, previousTab] { postTab(previousTab, page); });
}

void setPageButtonEnabled(QPushButton *button, bool enabled)
{
    button->setEnabled(enabled);
    paintShellButton(button, CustomUtil::localizedString(button->property("titleKey").toString()),
                     enabled ? blue() : lightGrey(), 30);
}

void postTab(int index, const QObject *from)
{
    QVariantMap userInfo{{QStringLiteral("tab"), index}};
    if (from)
        userInfo.insert(QStringLiteral("from"), QVariant::fromValue(const_cast<QObject *>(from)));
    NotificationCenter::defaultCenter().post(QStringLiteral("RecycleTabUpdated"), userInfo);
}

void showRefusal(const QString &messageKey, const QString &informativeKey, const QString &partnerMessage)
{
    QString informative = CustomUtil::localizedString(informativeKey);
    // The partner's reason goes on its own line only when it sent one.
    if (!partnerMessage.isEmpty())
        informative += QLatin1Char('\n') + PartnerRequest::reasonText(partnerMessage);
    AlertSpec alert{CustomUtil::localizedString(messageKey), informative,
                    {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK"))}, false};
    alert.plainText = true; // the partner's words are outside text
    LaunchAlerts::runModal(alert);
}

void reportLocalFailure(const QString &what, const QString &why, const QString &messageKey,
                        const QString &informative)
{
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("%1 failed: %2").arg(what, why), 3u);
    AlertSpec alert{CustomUtil::langStr(messageKey), informative,
                    {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK"))}, false};
    alert.plainText = true;
    LaunchAlerts::runModal(alert);
}

namespace {

AlertSpec failureAlert(const QString &subject, const QString &what, const PartnerReply &reply, PartnerSide side,
                       const QString &refusedMessageKey, const QString &consequenceKey)
{
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("%1 failed: %2").arg(what, reply.failure), 3u);
    const PartnerFailureTexts texts = PartnerRequest::failureTexts(reply, side, refusedMessageKey);
    // With an empty subject the message is the failure text alone; otherwise it fills the
    // subject's %1, e.g. "The SMS code could not be sent: %1".
    const QString message = subject.isEmpty() ? texts.message : subject.arg(texts.message);
    QString informative = texts.informative;
    if (!consequenceKey.isEmpty())
        informative += QLatin1Char('\n') + CustomUtil::langStr(consequenceKey);
    AlertSpec alert{message, informative, {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK"))}, false};
    alert.plainText = true; // the partner's message is outside text
    return alert;
}

void reportFailure(const QString &subject, const QString &what, const PartnerReply &reply, PartnerSide side,
                   const QString &refusedMessageKey, const QString &consequenceKey)
{
    LaunchAlerts::runModal(failureAlert(subject, what, reply, side, refusedMessageKey, consequenceKey));
}

} // namespace

void reportFailedRequest(const QString &what, const PartnerReply &reply, PartnerSide side,
                         const QString &refusedMessageKey, const QString &consequenceKey)
{
    // There is no subject here, so a refusal may use the more precise refusedMessageKey.
    reportFailure(QString(), what, reply, side, refusedMessageKey, consequenceKey);
}

void reportFailedRequestAbout(const QString &subject, const QString &what, const PartnerReply &reply,
                              PartnerSide side, const QString &consequenceKey)
{
    // The "About" variants never pass a refusal key, so refusals use the generic text.
    reportFailure(subject, what, reply, side, QString(), consequenceKey);
}

AlertSpec failedRequestAlertAbout(const QString &subject, const QString &what, const PartnerReply &reply,
                                  PartnerSide side, const QString &consequenceKey)
{
    // This builds and logs the same alert as reportFailedRequestAbout but leaves showing it to the
    // caller.
    return failureAlert(subject, what, reply, side, QString(), consequenceKey);
}

} // namespace TradeInLook
