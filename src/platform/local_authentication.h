#pragma once
// A local-authentication context (LocalAuthentication's LAContext): whether a policy can be
// evaluated here, the evaluation itself (the system's prompt with a reason text; the reply comes
// once, on a thread of the platform, never the caller's), and invalidation, which closes a
// pending prompt and answers it with the app-cancel code.
#include "platform/biometrics.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {

// The error codes of the replies (LAError).
namespace AuthError {
constexpr int authenticationFailed = -1; // the fingers were not recognised
constexpr int userCancel = -2;
constexpr int userFallback = -3;         // the person chose the password instead
constexpr int systemCancel = -4;
constexpr int passcodeNotSet = -5;
constexpr int biometryNotAvailable = -6;
constexpr int biometryNotEnrolled = -7;
constexpr int biometryLockout = -8;
constexpr int appCancel = -9;            // the context was invalidated
constexpr int invalidContext = -10;      // evaluated after invalidation
} // namespace AuthError

class AuthenticationContext
{
public:
    virtual ~AuthenticationContext() = default;
    virtual PolicyCheck canEvaluatePolicy(AuthPolicy policy) = 0;
    // `reply` gets (true, 0) for a success, else (false, error code); it is called exactly once,
    // on a thread of the platform.
    using Reply = std::function<void(bool success, int errorCode)>;
    virtual void evaluatePolicy(AuthPolicy policy, const QString &localizedReason, Reply reply) = 0;
    // A pending evaluation ends with AuthError::appCancel; later evaluations with invalidContext.
    virtual void invalidate() = 0;
};

std::shared_ptr<AuthenticationContext> createAuthenticationContext();

} // namespace platform
