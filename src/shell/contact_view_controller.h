#pragma once
// The contact page: the operator sends a short feedback message (an e-mail address to answer to
// and a text) to the exam service as request type 11. The message is held to a length the service
// takes, counted as the operator types. Reached through the bottom panel's contact
// button; showing it completes a running auto run, as the result page does.
#include "shell/page_view_controller.h"

#include <QVariant>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class ContactViewController : public PageViewController
{
    Q_OBJECT
public:
    explicit ContactViewController(QWidget *parent = nullptr);
    ~ContactViewController() override;

    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

    void SendButtonPressed();
    // Reply of the feedback request, on the main thread.
    void ContactAPIReplied(const QVariant &reply, const QVariant &identifier);

    QLineEdit *emailTextField() const { return m_emailTextField; }
    QPlainTextEdit *contentTextField() const { return m_contentTextField; }
    QPushButton *sendButton() const { return m_sendButton; }
    QLabel *titleLabel() const { return m_titleLabel; }
    // Under the message: how many characters it holds of the most it may, and, once text had to
    // be left out, why.
    QLabel *contentCount() const { return m_contentCount; }
    QLabel *contentNotice() const { return m_contentNotice; }

private:
    void contentChanged();

    QLabel *m_titleLabel = nullptr;
    QLineEdit *m_emailTextField = nullptr;
    QLabel *m_emailLabel = nullptr;
    QPlainTextEdit *m_contentTextField = nullptr;
    QLabel *m_contentLabel = nullptr;
    QLabel *m_contentCount = nullptr;
    QLabel *m_contentNotice = nullptr;
    QPushButton *m_sendButton = nullptr;
};
