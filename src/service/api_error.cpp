#include "service/api_error.h"

#include <cmath>
#include <limits>

#include "app/custom_util.h"

QString ApiError::getErrorStringFromResponse(int result)
{
    const QString key = QStringLiteral("API_ERROR_%1").arg(result);
    const QString text = CustomUtil::localizedString(key);
    if (text.isEmpty() || text == key)
        return CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_WARN_TITLE_API_FAILED"));
    return text;
}

std::optional<int> ApiError::resultCode(const QVariant &reply)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant value = reply.toMap().value(QStringLiteral("RESULT"));
    constexpr qlonglong kMin = std::numeric_limits<int>::min();
    constexpr qlonglong kMax = std::numeric_limits<int>::max();
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        if (v > qulonglong(kMax))
            return std::nullopt;
        return int(v);
    }
    case QMetaType::LongLong: {
        const qlonglong v = value.toLongLong();
        if (v < kMin || v > kMax)
            return std::nullopt;
        return int(v);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Compared as a double before any conversion: a cast of an out-of-range value is undefined.
        const double v = value.toDouble();
        if (!std::isfinite(v) || std::trunc(v) != v || v < double(kMin) || v > double(kMax))
            return std::nullopt;
        return int(v);
    }
    default:
        return std::nullopt;
    }
}

int ApiError::resultCodeOrFailure(const QVariant &reply)
{
    return resultCode(reply).value_or(-100);
}

bool ApiError::succeeded(const QVariant &reply)
{
    return resultCode(reply) == 0;
}
