#pragma once
// What the trade-in pages share: a page whose view is set up the first time it is shown
// (viewDidLoad), the Previous/Next button look (blue while enabled, light grey while a page keeps
// it disabled), the page request "RecycleTabUpdated", the pages' alerts and the message for a
// partner request that failed.
// A page's requests are answered only while the operator stays on it: leaving the page drops them
// unanswered, so that an answer arriving later changes no page.
#include "shell/page_view_controller.h"
#include "tradein/partner_request.h"

#include <QColor>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
struct AlertSpec;

class TradeInPage : public PageViewController
{
    Q_OBJECT
public:
    explicit TradeInPage(QWidget *parent = nullptr) : PageViewController(parent) {}

    // Runs viewDidLoad once, before the first appearance.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }

    // The trade-in is over (finished or abandoned): the page's requests still under way are
    // dropped unanswered, and the page forgets everything of that trade-in's customer.
    void endTradeIn();
    // How the operator left a page: for another page of the trade-in, or with the whole container
    // (the shell shows another page).
    enum class Leaving { ForAnotherPage, WithTheContainer };
    // The operator has left the page: the page's own requests still under way are dropped
    // unanswered and the page is brought to rest (pageLeft), so that coming back finds its step
    // ready to be made again. The trade-in goes on.
    void leave(Leaving how);

protected:
    virtual void viewDidLoad() {}
    // Returns the page to the state of a trade-in that has not begun: empty fields, no photos, no
    // receipt, buttons as at the start.
    virtual void clearTradeIn() {}
    // The page was left with its requests dropped: buttons and indicators that waited for an
    // answer are set as before the request.
    virtual void pageLeft(Leaving how) { Q_UNUSED(how) }
    // The context of the page's own partner requests: a reply reaches its handler only while the
    // operator stays on the page, in the trade-in that sent it.
    QObject *pageContext();
    // What a request whose answer belongs to the trade-in makes of its reply: the failure to tell
    // the operator, or nothing when there is none to tell.
    using TradeInReplyHandler = std::function<std::optional<PartnerReply>(const PartnerReply &reply)>;
    // Posts a partner request whose answer belongs to the trade-in rather than to the page that
    // sent it (it is awaited on another page): its reply reaches `done` while the trade-in that
    // sent it is under way, whichever page is shown. A failure `done` returns is logged as `what`
    // and told by an alert whose message says what the request was about (`subjectKey`, a text
    // of the language tables with %1 for what happened), so that it reads right on any page.
    void postForTradeIn(const QUrl &url, const QJsonObject &body, const QString &what, const QString &subjectKey,
                        TradeInReplyHandler done);

private:
    QObject *tradeInContext();

    bool m_loaded = false;
    QObject *m_tradeIn = nullptr;
    QObject *m_page = nullptr; // a child of m_tradeIn
};

namespace TradeInLook {

QColor blue();      // 69, 165, 224
QColor lightGrey(); // the system's light grey
QColor salmon();    // 249, 129, 114

// The pages' small images, drawn by the program: "rabbit" (the status rows), "fail" and
// "unchecked" (the damage toggles).
QPixmap image(const QString &name, int size);
// A title label of a page.
QLabel *makeTitleLabel(QWidget *parent, const QString &objectName);
// A borderless button with a bold 30-point white centred title from the default strings table.
QPushButton *makePageButton(QWidget *parent, const QString &objectName, const QString &titleKey);
// Previous (posting `previousTab`) on the left and the forward button on the right, at the foot of
// the page's layout; the forward button's action is the page's own.
void addPageButtons(QWidget *page, QBoxLayout *layout, QPushButton *&previous, QPushButton *&forward,
                    int previousTab, const QString &forwardObjectName = QStringLiteral("NextButton"),
                    const QString &forwardTitleKey = QStringLiteral("Next"));
// Enables or disables a page button and paints it blue or light grey.
void setPageButtonEnabled(QPushButton *button, bool enabled);

// Asks the trade-in container for a page (0 to 7). A request made by a page (`from`) is carried out
// only while that page is the one shown when its turn comes: a page the operator has left by then
// moves nobody on.
void postTab(int index, const QObject *from = nullptr);
// A partner request that failed: logged (level 3, with what was asked and the technical reason,
// never a value the customer gave) and told to the operator in the words of its kind (unreachable,
// timed out, refused with the partner's own message, unreadable), shown as plain text.
// `refusedMessageKey` names a more precise text for a refusal; `consequenceKey` a text appended
// to say what stays changed on the page.
// The partner said no: an alert with texts of the default strings table, followed by the partner's
// own reason when it gave one, shown as plain text.
void showRefusal(const QString &messageKey, const QString &informativeKey, const QString &partnerMessage);
// A step of the flow that failed on this Mac, not at the partner: logged (level 3, with the reason)
// and told to the operator with the message of the language tables and `informative` (made by the
// page, shown as plain text: it may name a folder).
void reportLocalFailure(const QString &what, const QString &why, const QString &messageKey,
                        const QString &informative);
void reportFailedRequest(const QString &what, const PartnerReply &reply,
                         PartnerSide side = PartnerSide::TradeInPartner,
                         const QString &refusedMessageKey = QString(), const QString &consequenceKey = QString());
// A failed request whose answer may be told elsewhere than on the page that sent it (on another
// page, or after the trade-in has ended): as reportFailedRequest, with a message that says what
// the request was about (`subject`: in the operator's language, %1 standing for what happened),
// wherever it is shown.
void reportFailedRequestAbout(const QString &subject, const QString &what, const PartnerReply &reply,
                              PartnerSide side = PartnerSide::TradeInPartner,
                              const QString &consequenceKey = QString());
// The failure logged as reportFailedRequestAbout logs it, and the alert it would show (with OK
// alone), for one who shows it otherwise.
AlertSpec failedRequestAlertAbout(const QString &subject, const QString &what, const PartnerReply &reply,
                                  PartnerSide side = PartnerSide::TradeInPartner,
                                  const QString &consequenceKey = QString());

} // namespace TradeInLook
