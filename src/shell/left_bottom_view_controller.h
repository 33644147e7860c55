#pragma once
// The panel below the side list with the buttons that reach the pages the list does not show:
// the warranty page and the contact page. A button is "On" from its press until its page leaves.
// The panel's third button, the trade-in entry, is removed when the panel is made: this edition
// has no trade-in flow.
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
    // The trade-in entry of the editions that keep its button: the button shows "Selling", the
    // panel's buttons are disabled, the side list and the AutoRun button are switched off and the
    // last page (the first trade-in page) is shown.
    void RecycleButtonPressed();
    // "On" or "Off"; other states change nothing.
    void SetStatusForWarrantyButton(QPushButton *button, const QString &status);
    void SetStatusForContactButton(QPushButton *button, const QString &status);
    // "Selling"; other states change nothing. Paints the trade-in button while there is one.
    void SetStatusForRecycleButton(const QString &status);

    QPushButton *warrantyButton() const { return m_warrantyButton; }
    QPushButton *contactButton() const { return m_contactButton; }
    QPushButton *recycleButton() const { return m_recycleButton; }
    QString warrantyStatus() const { return m_warrantyStatus; }
    QString contactStatus() const { return m_contactStatus; }

private:
    bool openPage(const QString &pageKey, const char *refusedLine);
    void paint(QPushButton *button, const QString &titleKey, const QString &status, QString &stored);

    QPushButton *m_warrantyButton = nullptr;
    QPushButton *m_contactButton = nullptr;
    QPointer<QPushButton> m_recycleButton;
    QString m_warrantyStatus;
    QString m_contactStatus;
};
