#pragma once
// Stands in for the browser in tests: every http(s) address the program opens through
// QDesktopServices or the alerts' browser opening goes to `opened` instead of a browser window.
#include <QList>
#include <QObject>
#include <QUrl>

class BrowserRecorder : public QObject
{
    Q_OBJECT
public:
    BrowserRecorder();
    ~BrowserRecorder() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url);
};
