#pragma once

// The two ways of Cliente::listFromJsonText, apart for the tests.

#include <string_view>
#include <vector>

#include "models/cliente.h"

namespace models::detail {

// Reads the list straight from the text; false (and `out` unspecified) when
// the text takes the general way.
bool readClienteListFast(std::string_view arrayText, std::vector<Cliente>& out);

// Json::parse, then Cliente::fromJson per element.
std::vector<Cliente> readClienteListGeneral(std::string_view arrayText);

}  // namespace models::detail
