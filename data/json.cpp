// The one copy of the JSON library's common code (see data/json.hpp).
#include "data/json.hpp"

ORV_JSON_INSTANCES()
