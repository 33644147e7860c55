/*
 * Tracks a single fetch of the partner's visual exam result, with its state and request context
 * held in function-local statics. fetch drops any earlier request, clears the stored result, and
 * posts the request under a fresh context object. The reply handler stores the reply or a failure
 * state, disposes of the context and posts ExteriorResultUpdated. forget returns everything to
 * NotAsked. The two text functions map the state to fixed texts, empty when there is nothing to
 * say.
 */
#include "tradein/exterior_result.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"
#include "tradein/partner_request.h"
#include "tradein/tradein_rules.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPointer>

namespace ExteriorResultFetch {
namespace {

// The state begins as NotAsked on first use and stays shared by every function in this namespace.
State &currentState()
{
    static State state = State::NotAsked;
    return state;
}

// The context of the fetch under way: deleting it drops the request and its reply.
QPointer<QObject> &fetchContext()
{
    static QPointer<QObject> context;
    return context;
}

void dropFetch()
{
    // Deleting through a null pointer does nothing, so this is harmless when no fetch is under
    // way.
    delete fetchContext().data();
    fetchContext() = nullptr;
}

// With no application delegate, nothing is stored.
void setResult(const QVariantMap &result)
{
    if (AppDelegate *app = AppDelegate::shared())
        app->setExteriorResult(result);
}

} // namespace

State state()
{
    return currentState();
}

void fetch()
{
    // The old fetch is dropped first, so its reply can never overwrite the new one's state or
    // result.
    dropFetch();
    auto *context = new QObject(QCoreApplication::instance());
    fetchContext() = context;
    currentState() = State::Fetching;
    // The result is cleared on entry to Fetching, so a stored result never sits beside that state.
    setResult({});
    // The partner's path names no order: its body is always {"order_id": -1}.
    PartnerRequest::postJson(PartnerRequest::apiUrl(QLatin1String(TradeInRules::kVisualResultPath)),
                             QJsonObject{{QStringLiteral("order_id"), -1}}, context,
                             [context](const PartnerReply &reply) {
                                 if (reply.ok) {
                                     setResult(reply.object.toVariantMap());
                                     currentState() = State::Fetched;
                                 } else {
                                     QuenvoLogSender::sharedInstance().addLog(
                                         QStringLiteral("visual exam result failed: %1").arg(reply.failure), 3u);
                                     currentState() = State::Failed;
                                 }
                                 // deleteLater, not delete, because the handler is still running
                                 // on behalf of this context.
                                 context->deleteLater();
                                 // Posted on both success and failure; forget posts nothing.
                                 NotificationCenter::defaultCenter().post(QStringLiteral("ExteriorResultUpdated"));
                             },
                             10'000);
}

void forget()
{
    dropFetch();
    currentState() = State::NotAsked;
    setResult({});
}

namespace {
// The text for a result that cannot be judged yet or at all; empty when there is one to judge.
QString unknownText(const char *fetchingKey, const char *failedKey)
{
    // Only Fetching and Failed produce text. NotAsked and Fetched return an empty string, which
    // leaves the judgment to the caller.
    switch (currentState()) {
    case State::Fetching:
        return CustomUtil::langStr(QLatin1String(fetchingKey));
    case State::Failed:
        return CustomUtil::langStr(QLatin1String(failedKey));
    case State::NotAsked:
    case State::Fetched:
        break;
    }
    return QString();
}
} // namespace

QString summaryText()
{
    return unknownText("LOCALIZE_TRADEIN_EXTERIOR_FETCHING", "LOCALIZE_TRADEIN_EXTERIOR_NOT_FETCHED");
}

QString rowText()
{
    return unknownText("LOCALIZE_TRADEIN_EXTERIOR_ROW_FETCHING", "LOCALIZE_TRADEIN_EXTERIOR_ROW_NOT_FETCHED");
}

} // namespace ExteriorResultFetch
