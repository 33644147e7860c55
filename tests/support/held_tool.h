#pragma once
// A tool of the given name, first on PATH for as long as this object lives, that notes it was
// started and then holds its answer until the test releases it; then it prints `answer` and exits
// with status 0. It holds it as long as a busy machine makes the test take: it gives up only once
// this object or the test's process is gone, or after kGiveUpSeconds (a test whose code under test waits for the
// tool then fails, noted by stillHeld(), instead of hanging). For screens that must neither wait on
// a slow tool nor blame the hardware for it.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class HeldTool
{
public:
    explicit HeldTool(const QString &name, const QByteArray &answer = QByteArray());
    ~HeldTool(); // PATH as it was before
    HeldTool(const HeldTool &) = delete;
    HeldTool &operator=(const HeldTool &) = delete;

    // The tool is in place and first on PATH.
    bool isReady() const { return m_ready; }
    // Waits until the tool has been started; false when it was not within `timeoutMs`.
    bool waitUntilStarted(int timeoutMs = 10000) const;
    // Lets it answer.
    void release() const;
    // Started, and still holding its answer: neither released nor given up.
    bool stillHeld() const;

    static constexpr int kGiveUpSeconds = 120;

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    bool m_ready = false;
};
