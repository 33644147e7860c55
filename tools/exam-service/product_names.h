#pragma once
// The local stand-in of the public product-name look-up: "sp/product?cc=<serial tail>" answers an
// XML text naming the model of a serial number's tail (the characters after the eighth), for the
// machines the simulated profiles describe. Point TESSIV_PRODUCT_NAME_BASE at the service.
#include <map>
#include <optional>
#include <string>

namespace exam_service {

inline constexpr const char *kPathProductName = "sp/product";

// The reply body for a GET of `path` with its query, or nothing when the path is not the look-up.
// An unknown tail gets a reply without a name, as the public service gives.
std::optional<std::string> renderProductName(const std::string &path,
                                             const std::multimap<std::string, std::string> &query);

} // namespace exam_service
