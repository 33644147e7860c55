#pragma once
// The panel below the side list with the buttons that reach the pages the list does not show:
// the warranty page and the contact page. A button is "On" from its press until its page leaves.
// The panel's third button, the trade-in entry, stays only in the partner editions; the others
// remove it when the panel is made.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QPushButton>

class LeftBottomViewController : public QWidget
{
    Q_OBJECT
public:
    explicit LeftBottomViewController(QWidget *parent = nullptr);
    ~LeftBottomViewController() override;

    void WarrantyButtonPressed();
    void ContactButtonPressed();
    void warrantyPageDisappeared();
    void contactPageDisappeared();
    // The trade-in entry of the editions that keep its button, a toggle. First press: the button
    // shows "Selling", the other panel buttons are disabled, the side list and the AutoRun button
    // are switched off and the trade-in container shows its first page. Second press, while the
    // trade-in is under way: a question whose default (Return, and Escape) goes on with the
    // trade-in; only its abandon button abandons it
    // ("RecycleAbandoned": nothing more goes to the partner and the customer's data is cleared) and
    // the shell is given back as Finish gives it back.
    void RecycleButtonPressed();
    // Handler of "RecycleComplete" (the trade-in's Finish): the shell is given back.
    void recycleCompleted();
    // "On" or "Off"; other states change nothing.
    void SetStatusForWarrantyButton(QPushButton *button, const QString &status);
    void SetStatusForContactButton(QPushButton *button, const QString &status);
    // "Selling" or "Sell"; other states change nothing. Paints the trade-in button while there is one.
    void SetStatusForRecycleButton(const QString &status);

    QPushButton *warrantyButton() const { return m_warrantyButton; }
    QPushButton *contactButton() const { return m_contactButton; }
    QPushButton *recycleButton() const { return m_recycleButton; }
    QString warrantyStatus() const { return m_warrantyStatus; }
    QString contactStatus() const { return m_contactStatus; }

private:
    // "Sell", the panel's buttons enabled, the first row's page shown, the side list and the AutoRun
    // button on again; the next press starts a new trade-in.
    void giveShellBack();
    bool openPage(const QString &pageKey, const char *refusedLine);
    void paint(QPushButton *button, const QString &titleKey, const QString &status, QString &stored);

    QPushButton *m_warrantyButton = nullptr;
    QPushButton *m_contactButton = nullptr;
    QPointer<QPushButton> m_recycleButton;
    QString m_warrantyStatus;
    QString m_contactStatus;
    bool m_recycling = false; // while a trade-in started by the button is under way
};
