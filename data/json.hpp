// The JSON library (nlohmann/json) as the project includes it: through this
// header, never <nlohmann/json.hpp> itself. The parser, for the inputs the
// code reads from, and the writer of nlohmann::json are compiled once, in
// data/json.cpp; the declarations below keep every other batch from
// compiling and optimising them again. The document type itself is left to
// each batch (compiled whole, its members cost more than the batches saved),
// as is ordered_json, which few files use.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// ORV_JSON_INSTANCES(extern) declares them, ORV_JSON_INSTANCES() in
// data/json.cpp defines them: one list for both.
#define ORV_JSON_PARSER(EXTERN, J, In)                                        \
    EXTERN template class nlohmann::detail::lexer<J, In>;                     \
    EXTERN template class nlohmann::detail::parser<J, In>;                    \
    EXTERN template bool nlohmann::detail::parser<J, In>::sax_parse_internal( \
        nlohmann::detail::json_sax_dom_parser<J>*);                           \
    EXTERN template bool nlohmann::detail::parser<J, In>::sax_parse_internal( \
        nlohmann::detail::json_sax_dom_callback_parser<J>*);                  \
    EXTERN template bool nlohmann::detail::parser<J, In>::sax_parse_internal(nlohmann::detail::json_sax_acceptor<J>*);

// The code parses from strings and from views or character ranges.
#define ORV_JSON_INSTANCES(EXTERN)                                                                                 \
    EXTERN template class nlohmann::detail::serializer<nlohmann::json>;                                            \
    EXTERN template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;                                   \
    EXTERN template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;                          \
    EXTERN template class nlohmann::detail::json_sax_acceptor<nlohmann::json>;                                     \
    ORV_JSON_PARSER(EXTERN, nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>) \
    ORV_JSON_PARSER(EXTERN, nlohmann::json, nlohmann::detail::iterator_input_adapter<const char*>)

ORV_JSON_INSTANCES(extern)
