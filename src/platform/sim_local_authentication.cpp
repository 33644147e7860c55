// The simulated Mac's local authentication. An evaluation puts up a prompt that waits for the
// person (the control panel's fingerprint sensor) or a test (answerAuthentication); a profile
// may instead answer every prompt by itself after a delay (biometrics.evaluation). Replies run on
// a thread of their own, as the system's do.
#include "platform/local_authentication.h"
#include "platform/sim_control.h"
#include "platform/sim_machine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

struct Prompt
{
    quint64 id = 0;
    const void *context = nullptr;
    QString reason;
    AuthenticationContext::Reply reply;
};

struct Prompts
{
    std::mutex lock;
    std::condition_variable changed;
    QList<Prompt> pending;
    quint64 nextId = 1;
};

Prompts &prompts()
{
    static Prompts p;
    return p;
}

// Takes the prompt out of the pending list; nothing when it was answered already.
std::optional<Prompt> take(const std::function<bool(const Prompt &)> &which)
{
    Prompts &p = prompts();
    std::lock_guard<std::mutex> guard(p.lock);
    for (qsizetype i = 0; i < p.pending.size(); ++i)
        if (which(p.pending[i])) {
            Prompt prompt = p.pending.takeAt(i);
            p.changed.notify_all();
            return prompt;
        }
    return std::nullopt;
}

// Runs the reply on a thread of its own and waits until it has returned, so a caller on the main
// thread finds the reply's hand-over queued when this returns.
void replyOnThread(const AuthenticationContext::Reply &reply, bool success, int code)
{
    if (!reply)
        return;
    std::thread worker([reply, success, code] { reply(success, code); });
    worker.join();
}

class SimAuthenticationContext final : public AuthenticationContext
{
public:
    ~SimAuthenticationContext() override { invalidate(); }

    PolicyCheck canEvaluatePolicy(AuthPolicy policy) override
    {
        if (m_invalid)
            return {false, AuthError::invalidContext};
        return biometrics().canEvaluatePolicy(policy);
    }

    void evaluatePolicy(AuthPolicy policy, const QString &reason, Reply reply) override
    {
        if (m_invalid) {
            replyOnThread(reply, false, AuthError::invalidContext);
            return;
        }
        const PolicyCheck check = biometrics().canEvaluatePolicy(policy);
        if (!check.canEvaluate) {
            replyOnThread(reply, false, check.errorCode);
            return;
        }
        Prompts &p = prompts();
        quint64 id = 0;
        {
            std::lock_guard<std::mutex> guard(p.lock);
            id = p.nextId++;
            p.pending.append(Prompt{id, this, reason, std::move(reply)});
            p.changed.notify_all();
        }
        const std::optional<sim::AuthenticationAnswer> automatic
            = sim::onMachine([](sim::MachineState &s) { return s.authenticationAnswer; });
        if (automatic) {
            // The machine answers by itself after its delay, unless the prompt ends first.
            std::thread([id, answer = *automatic] {
                Prompts &p = prompts();
                {
                    std::unique_lock<std::mutex> guard(p.lock);
                    p.changed.wait_for(guard, std::chrono::milliseconds(answer.delayMs), [&] {
                        return std::none_of(p.pending.cbegin(), p.pending.cend(),
                                            [id](const Prompt &q) { return q.id == id; });
                    });
                }
                if (const auto prompt = take([id](const Prompt &q) { return q.id == id; }))
                    prompt->reply(answer.errorCode == 0, answer.errorCode);
            }).detach();
        }
    }

    void invalidate() override
    {
        m_invalid = true;
        while (const auto prompt = take([this](const Prompt &q) { return q.context == this; }))
            replyOnThread(prompt->reply, false, AuthError::appCancel);
    }

private:
    bool m_invalid = false;
};

} // namespace

std::shared_ptr<AuthenticationContext> createAuthenticationContext()
{
    return std::make_shared<SimAuthenticationContext>();
}

namespace sim {

QStringList pendingAuthentications()
{
    Prompts &p = prompts();
    std::lock_guard<std::mutex> guard(p.lock);
    QStringList reasons;
    for (const Prompt &prompt : p.pending)
        reasons.append(prompt.reason);
    return reasons;
}

bool answerAuthentication(int errorCode)
{
    const auto prompt = take([](const Prompt &) { return true; });
    if (!prompt)
        return false;
    replyOnThread(prompt->reply, errorCode == 0, errorCode);
    return true;
}

void setAuthenticationAnswer(const std::optional<AuthenticationAnswer> &answer)
{
    onMachine([&](MachineState &s) { s.authenticationAnswer = answer; });
}

} // namespace sim
} // namespace platform
