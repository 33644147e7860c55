#pragma once
// The local authentication policies (LocalAuthentication's canEvaluatePolicy).
namespace platform {

enum class AuthPolicy {
    DeviceOwnerAuthenticationWithBiometrics = 1,
    DeviceOwnerAuthentication = 2, // biometrics or the account password
};

struct PolicyCheck
{
    bool canEvaluate = false;
    int errorCode = 0; // LAError code when it cannot: -5 passcode not set, -6 no biometry
                       // hardware, -7 not enrolled, -8 locked out
};

class Biometrics
{
public:
    virtual ~Biometrics() = default;
    virtual PolicyCheck canEvaluatePolicy(AuthPolicy policy) const = 0;
};

Biometrics &biometrics();

} // namespace platform
