// The form encoding of the requests, read back by the local service's decoder. Any JSON object
// the input holds is encoded as a request body and decoded again; where the wire format can carry
// the value (below), the decoded form must equal it, with every scalar as its text. Raw bodies go
// through the decoder as well.
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringView>

#include "form_decoding.h"
#include "fuzz_input.h"
#include "service/form_encoding.h"

namespace {

bool isScalar(const QVariant &v)
{
    return v.typeId() != QMetaType::QVariantMap && v.typeId() != QMetaType::QVariantList;
}

bool validKey(const QString &key)
{
    return !key.isEmpty() && !key.contains(QLatin1Char('[')) && !key.contains(QLatin1Char(']'))
        && QStringView(key).isValidUtf16();
}

// What the decoder should rebuild from the encoding of `value`; nothing when the wire format
// cannot carry it (a key with brackets, a text that is not valid UTF-16, nested lists, lists
// mixing kinds, maps in a list that do not share their keys).
std::optional<nlohmann::json> expected(const QVariant &value);

std::optional<nlohmann::json> expectedMap(const QVariantMap &map)
{
    nlohmann::json out = nlohmann::json::object();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!validKey(it.key()))
            return std::nullopt;
        const std::optional<nlohmann::json> inner = expected(it.value());
        if (!inner)
            return std::nullopt;
        // An empty map or list writes no field at all.
        if ((inner->is_object() || inner->is_array()) && inner->empty())
            continue;
        out[it.key().toStdString()] = *inner;
    }
    return out;
}

std::optional<nlohmann::json> expected(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return expectedMap(value.toMap());
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        nlohmann::json out = nlohmann::json::array();
        const bool maps = !list.isEmpty() && list.first().typeId() == QMetaType::QVariantMap;
        for (const QVariant &element : list) {
            if (maps) {
                if (element.typeId() != QMetaType::QVariantMap
                    || element.toMap().keys() != list.first().toMap().keys()
                    || element.toMap().isEmpty())
                    return std::nullopt;
                for (const QVariant &inner : element.toMap())
                    if (!isScalar(inner))
                        return std::nullopt;
            } else if (!isScalar(element)) {
                return std::nullopt;
            }
            const std::optional<nlohmann::json> inner = expected(element);
            if (!inner)
                return std::nullopt;
            out.push_back(*inner);
        }
        return out;
    }
    if (!value.isValid() || value.isNull())
        return nlohmann::json(nullptr);
    const QString text = FormEncoding::scalarText(value);
    if (!QStringView(text).isValidUtf16())
        return std::nullopt;
    return nlohmann::json(text.toStdString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QByteArray text = input.rest();
    (void)exam_service::decodeForm(text.toStdString());

    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return 0;
    const QVariantMap parameters = document.object().toVariantMap();
    const QByteArray body = FormEncoding::encode(parameters);
    const nlohmann::json decoded = exam_service::decodeForm(body.toStdString());
    const std::optional<nlohmann::json> want = expected(parameters);
    if (want && decoded != *want) {
        std::fprintf(stderr, "body: %s\nwant: %s\ngot:  %s\n", body.constData(), want->dump().c_str(),
                     decoded.dump().c_str());
        __builtin_trap();
    }
    return 0;
}
