#pragma once
// The panel below the side list with the buttons that reach the pages the list does not show:
// the warranty page and the contact page. A button is "On" from its press until its page leaves.
#include <QString>
#include <QWidget>

class QPushButton;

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
    // "On" or "Off"; other states change nothing.
    void SetStatusForWarrantyButton(QPushButton *button, const QString &status);
    void SetStatusForContactButton(QPushButton *button, const QString &status);

    QPushButton *warrantyButton() const { return m_warrantyButton; }
    QPushButton *contactButton() const { return m_contactButton; }
    QString warrantyStatus() const { return m_warrantyStatus; }
    QString contactStatus() const { return m_contactStatus; }

private:
    bool openPage(const QString &pageKey, const char *refusedLine);
    void paint(QPushButton *button, const QString &titleKey, const QString &status, QString &stored);

    QPushButton *m_warrantyButton = nullptr;
    QPushButton *m_contactButton = nullptr;
    QString m_warrantyStatus;
    QString m_contactStatus;
};
