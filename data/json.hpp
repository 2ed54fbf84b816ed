// The JSON library (nlohmann/json) as the project includes it: through this
// header, never <nlohmann/json.hpp> itself. The document types, the parser
// for the inputs the code reads from and the writer are compiled once, in
// data/json.cpp; the declarations below keep every other file from compiling
// and optimising them again (each batch that used JSON did so before).
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// ORV_JSON_INSTANCES(extern) declares them, ORV_JSON_INSTANCES() in
// data/json.cpp defines them: one list for both.
#define ORV_JSON_PARSER(EXTERN, J, In)                                                                       \
    EXTERN template class nlohmann::detail::lexer<J, In>;                                                    \
    EXTERN template class nlohmann::detail::parser<J, In>;                                                   \
    EXTERN template bool nlohmann::detail::parser<J, In>::sax_parse_internal(                                \
        nlohmann::detail::json_sax_dom_parser<J>*);                                                          \
    EXTERN template bool nlohmann::detail::parser<J, In>::sax_parse_internal(                                \
        nlohmann::detail::json_sax_dom_callback_parser<J>*);                                                 \
    EXTERN template bool nlohmann::detail::parser<J, In>::sax_parse_internal(                                \
        nlohmann::detail::json_sax_acceptor<J>*);

// J is the document type, the rest its template's arguments (an explicit
// instantiation names the template, not the alias). The code parses from
// strings and from views or character ranges: the two inputs below.
#define ORV_JSON_DOCUMENT(EXTERN, J, ...)                                                                    \
    EXTERN template class nlohmann::basic_json<__VA_ARGS__>;                                                 \
    EXTERN template class nlohmann::detail::serializer<J>;                                                   \
    EXTERN template class nlohmann::detail::json_sax_dom_parser<J>;                                          \
    EXTERN template class nlohmann::detail::json_sax_dom_callback_parser<J>;                                 \
    EXTERN template class nlohmann::detail::json_sax_acceptor<J>;                                            \
    ORV_JSON_PARSER(EXTERN, J, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>)        \
    ORV_JSON_PARSER(EXTERN, J, nlohmann::detail::iterator_input_adapter<const char*>)

#define ORV_JSON_INSTANCES(EXTERN)                                                                           \
    ORV_JSON_DOCUMENT(EXTERN, nlohmann::json)                                                                \
    ORV_JSON_DOCUMENT(EXTERN, nlohmann::ordered_json, nlohmann::ordered_map)

ORV_JSON_INSTANCES(extern)
