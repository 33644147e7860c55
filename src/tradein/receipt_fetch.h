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
// and what goes wrong is told by an alert (a receipt that could not be saved can be saved again
// from there, as it is still held). An abandoned trade-in sends nothing more: a fetch still waiting
// for its print code ends there.
// Every alert of a failed step says that it is about the receipt, wherever it is shown.
#include "tradein/receipt_file.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QNetworkReply;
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

private:
    void printCodeReplied(const PartnerReply &reply);
    void receiptDownloaded(QNetworkReply *reply);
    void failed(const QString &what, const PartnerReply &reply);
    // Keeps the receipt; told to the watcher, or, once the trade-in has ended, by alerts.
    void keep(const QString &name, const QByteArray &data);
    // The fetch is over: it goes.
    void finish();

    QString m_order;
    qint64 m_orderId;
    qint64 m_user;
    Watcher m_watcher;
    bool m_watched = true;
    bool m_mayRequest = true;
};
