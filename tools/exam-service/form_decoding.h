#pragma once
// Decodes a form-encoded body with nested fields (key[sub]=v, key[]=v, key[][sub]=v) back into a
// JSON value, so tests can compare what the program sent with the dictionary it started from.
#include <string>

#include <nlohmann/json.hpp>

namespace exam_service {

std::string percentDecode(const std::string &text);

// Every value decodes as a string; a field written without "=" decodes as null.
nlohmann::json decodeForm(const std::string &body);

} // namespace exam_service
