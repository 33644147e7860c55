#pragma once
// The cosmetic questionnaires of two partner editions, each a page of the exam run shell:
// - BRKCosmeticsViewController: fourteen damage toggles; every change posts one grading entry to
//   the maker's regional host at once (the toggle waits for its answer before it takes another
//   click). It records no mark and takes no part in auto-run.
// - TavloRecycleCosmeticsViewController: nine questions answered by boxes with answer codes,
//   single choice but for the optional one. The chosen codes are kept in the application delegate
//   and the row is recorded passed with all eight required answers, not tested otherwise, at Send
//   and whenever the page is left. Showing the page while auto-run runs completes the run.
#include "shell/page_view_controller.h"

#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QScrollArea;
struct PartnerReply;

class BRKCosmeticsViewController : public PageViewController
{
    Q_OBJECT
public:
    explicit BRKCosmeticsViewController(QWidget *parent = nullptr);

    void viewWillAppear() override;
    void viewWillDisappear() override;
    void CheckBoxStatus(QPushButton *toggle);
    void postResult(QPushButton *toggle, const QString &type, const QString &rank);

    // Q1Button to Q14Button.
    QList<QPushButton *> toggles;
    QScrollArea *ScrollView = nullptr;
};

class TavloRecycleCosmeticsViewController : public PageViewController
{
    Q_OBJECT
public:
    explicit TavloRecycleCosmeticsViewController(QWidget *parent = nullptr);

    void viewWillAppear() override;
    void viewWillDisappear() override;
    // The action of every box, after its click switched it.
    void CheckBoxStatus(QPushButton *box);
    void toggleOffForButton(QPushButton *box);
    void SendButtonPressed();

    QPushButton *boxOfCode(const QString &code) const;
    // The codes of the boxes that are on, in table order.
    QStringList chosenCodes() const;
    bool sendLooksReady() const { return m_sendReady; }

    // All 26 boxes in table order.
    QList<QPushButton *> buttonArray;
    QPushButton *SendButton = nullptr;
    QScrollArea *ScrollView = nullptr;

private:
    void paintBox(QPushButton *box);
    void paintSend(bool ready);
    // Stores the chosen codes and records the row; returns the answer count.
    int storeAndRecord();

    bool m_sendReady = false;
};
