#pragma once
// One fetch of a trade-in's receipt: the order's print code from the trade-in partner, the receipt
// of that code from the partner's vendor portal, then the receipt kept where the operator finds it
// (the user's Documents/PDF folder, else Downloads, else the home folder: one that is missing, a
// link or cannot be written is passed over) under the name the download suggests, made safe, as a
// new file beside any of that name (ReceiptFile), and opened, but only when it arrived whole and is
// a PDF document.
//
// The receipt belongs to the trade-in, not to the page that shows it. While the trade-in is under
// way the receipt page follows the fetch (its Watcher). When the trade-in ends with the fetch under
// way, the fetch goes on by itself: the receipt that arrives is kept by the same rules and opened,
// and what goes wrong is told by an alert. By then the page may show another customer's trade-in,
// so every alert of an ended trade-in's fetch goes through one place (tellEnded) that names the
// trade-in by its order and offers what can still be done: Retry fetches the receipt again after
// Finish, or saves the receipt still held again; an abandoned trade-in sends nothing more (a fetch
// still waiting for its print code ends there), so its alert says where else the receipt is had.
// Every alert of a failed step says that it is about the receipt, wherever it is shown.
#include "tradein/receipt_file.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QNetworkReply;
struct AlertSpec;
struct PartnerReply;

class ReceiptFetch : public QObject
{
    Q_OBJECT
public:
    // What the page that shows the fetch is told, each before the alert it may come with.
    struct Watcher
    {
        std::function<void(const QString &printCode)> printCodeKnown;
        // The print code or the download failed (the alert follows).
        std::function<void()> failed;
        // Fetched but not saved, and why in the operator's words (the alert follows).
        std::function<void(const QString &why)> notSaved;
        // Saved at `path`: the watcher opens it.
        std::function<void(const QString &path)> saved;
    };

    // `order` names the receipt when the download suggests no usable name.
    ReceiptFetch(qint64 order, qint64 user, Watcher watcher, QObject *parent);

    // Asks for the print code, then downloads the receipt of that code.
    void fetchPrintCode();
    // Downloads the receipt of a known print code.
    void download(const QString &printCode);

    // The trade-in ended with the fetch under way: no page follows it any more. `finished`: ended
    // by Finish; otherwise abandoned, and a print code that arrives starts no download.
    void outliveTradeIn(bool finished);

    // Where receipts are kept, in the order they are tried.
    static QStringList receiptFolders();
    // Why a receipt was not saved, in the operator's words, naming the folder where it stopped.
    static QString notSavedReason(const ReceiptFile::Saved &saved);
    // The language tables' key of the alerts' message for a failed step ("The receipt could not be
    // fetched: %1").
    static constexpr const char *kNotFetchedKey = "LOCALIZE_TRADEIN_RECEIPT_NOT_FETCHED";
    // The key of the message of every alert about an ended trade-in's receipt: %1 its order, %2
    // what the alert says.
    static constexpr const char *kEndedTradeInKey = "LOCALIZE_TRADEIN_ENDED_ORDER";

private:
    // What an ended trade-in's alert offers beside its OK.
    enum class Remedy {
        Nothing,    // nothing more to do here: the alert says where the receipt is
        FetchAgain, // Retry fetches the receipt again (its print code when none is known)
        SaveAgain,  // Retry saves the receipt still held again
        FromPortal, // nothing more may be sent: the receipt is had from the partner's vendor portal
    };
    // Every alert about the receipt of an ended trade-in: its message names the trade-in by its
    // `order`, its last line and buttons offer `remedy`. True when Retry was chosen.
    static bool tellEnded(const QString &order, AlertSpec alert, Remedy remedy);
    // Every alert of this fetch: while a page follows it, shown as it is once the fetch is over;
    // once the trade-in has ended, through tellEnded. True when Retry was chosen: the fetch goes on;
    // otherwise it is over (and may be gone: touch nothing of it).
    bool tell(AlertSpec alert, Remedy remedy);
    // Fetches again from the step that failed: the download of a known print code, else the print code.
    void fetchAgain();
    void printCodeReplied(const PartnerReply &reply);
    void receiptDownloaded(QNetworkReply *reply);
    void failed(const QString &what, const PartnerReply &reply);
    // Keeps the receipt; told to the watcher, or, once the trade-in has ended, by alerts.
    void keep(const QString &name, const QByteArray &data);
    // The fetch is over: it goes.
    void finish();

    QString m_order;
    QString m_printCode; // once known
    qint64 m_orderId;
    qint64 m_user;
    Watcher m_watcher;
    bool m_watched = true;
    bool m_mayRequest = true;
};
