#include "service/api_error.h"

#include "app/custom_util.h"

QString ApiError::getErrorStringFromResponse(int result)
{
    const QString key = QStringLiteral("API_ERROR_%1").arg(result);
    const QString text = CustomUtil::localizedString(key);
    if (text.isEmpty() || text == key)
        return CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_WARN_TITLE_API_FAILED"));
    return text;
}
