#include "data/logos/builtin_flags.hpp"

#include <utility>

namespace orv::data {
namespace {

// Simplified national flags on a 24-unit square, in the order the set lists them.
constexpr std::pair<std::string_view, std::string_view> kBuiltinFlags[] = {
    {"au",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#012169"/><path d="M0 0L12 12M12 0L0 12" stroke="#FFFFFF" stroke-width="2.4"/><path d="M6 0V12M0 6H12" stroke="#FFFFFF" stroke-width="4"/><path d="M6 0V12M0 6H12" stroke="#E4002B" stroke-width="2.4"/><polygon points="6.00,15.40 6.61,17.16 8.47,17.20 6.99,18.32 7.53,20.10 6.00,19.04 4.47,20.10 5.01,18.32 3.53,17.20 5.39,17.16" fill="#FFFFFF"/><polygon points="18.00,4.60 18.33,5.55 19.33,5.57 18.53,6.17 18.82,7.13 18.00,6.56 17.18,7.13 17.47,6.17 16.67,5.57 17.67,5.55" fill="#FFFFFF"/><polygon points="18.00,17.60 18.33,18.55 19.33,18.57 18.53,19.17 18.82,20.13 18.00,19.56 17.18,20.13 17.47,19.17 16.67,18.57 17.67,18.55" fill="#FFFFFF"/><polygon points="14.50,9.60 14.83,10.55 15.83,10.57 15.03,11.17 15.32,12.13 14.50,11.56 13.68,12.13 13.97,11.17 13.17,10.57 14.17,10.55" fill="#FFFFFF"/><polygon points="21.00,8.60 21.33,9.55 22.33,9.57 21.53,10.17 21.82,11.13 21.00,10.56 20.18,11.13 20.47,10.17 19.67,9.57 20.67,9.55" fill="#FFFFFF"/></svg>)svg"},
    {"br",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#009C3B"/><path d="M12 3L22 12L12 21L2 12z" fill="#FFDF00"/><circle cx="12" cy="12" r="4.6" fill="#002776"/></svg>)svg"},
    {"ca",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#FFFFFF"/><rect width="6" height="24" fill="#D80621"/><rect x="18" width="6" height="24" fill="#D80621"/><path d="M12 6L13.2 9L15.5 8L14.6 12.5L16.5 11.5L16 13.6L14 14L14.4 15.8L12.4 15.3V18H11.6V15.3L9.6 15.8L10 14L8 13.6L7.5 11.5L9.4 12.5L8.5 8L10.8 9z" fill="#D80621"/></svg>)svg"},
    {"ch",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#DA291C"/><rect x="10" y="5" width="4" height="14" fill="#FFFFFF"/><rect x="5" y="10" width="14" height="4" fill="#FFFFFF"/></svg>)svg"},
    {"cn",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#EE1C25"/><polygon points="7.00,3.00 7.94,5.71 10.80,5.76 8.52,7.49 9.35,10.24 7.00,8.60 4.65,10.24 5.48,7.49 3.20,5.76 6.06,5.71" fill="#FFFF00"/></svg>)svg"},
    {"de",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0" width="24" height="8" fill="#000000"/><rect y="8" width="24" height="8" fill="#DD0000"/><rect y="16" width="24" height="8" fill="#FFCE00"/></svg>)svg"},
    {"eu",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#003399"/><polygon points="19.00,10.70 19.31,11.58 20.24,11.60 19.49,12.16 19.76,13.05 19.00,12.52 18.24,13.05 18.51,12.16 17.76,11.60 18.69,11.58" fill="#FFCC00"/><polygon points="18.06,14.20 18.37,15.08 19.30,15.10 18.56,15.66 18.83,16.55 18.06,16.02 17.30,16.55 17.57,15.66 16.83,15.10 17.76,15.08" fill="#FFCC00"/><polygon points="15.50,16.76 15.81,17.64 16.74,17.66 15.99,18.22 16.26,19.11 15.50,18.58 14.74,19.11 15.01,18.22 14.26,17.66 15.19,17.64" fill="#FFCC00"/><polygon points="12.00,17.70 12.31,18.58 13.24,18.60 12.49,19.16 12.76,20.05 12.00,19.52 11.24,20.05 11.51,19.16 10.76,18.60 11.69,18.58" fill="#FFCC00"/><polygon points="8.50,16.76 8.81,17.64 9.74,17.66 8.99,18.22 9.26,19.11 8.50,18.58 7.74,19.11 8.01,18.22 7.26,17.66 8.19,17.64" fill="#FFCC00"/><polygon points="5.94,14.20 6.24,15.08 7.17,15.10 6.43,15.66 6.70,16.55 5.94,16.02 5.17,16.55 5.44,15.66 4.70,15.10 5.63,15.08" fill="#FFCC00"/><polygon points="5.00,10.70 5.31,11.58 6.24,11.60 5.49,12.16 5.76,13.05 5.00,12.52 4.24,13.05 4.51,12.16 3.76,11.60 4.69,11.58" fill="#FFCC00"/><polygon points="5.94,7.20 6.24,8.08 7.17,8.10 6.43,8.66 6.70,9.55 5.94,9.02 5.17,9.55 5.44,8.66 4.70,8.10 5.63,8.08" fill="#FFCC00"/><polygon points="8.50,4.64 8.81,5.52 9.74,5.54 8.99,6.10 9.26,6.99 8.50,6.46 7.74,6.99 8.01,6.10 7.26,5.54 8.19,5.52" fill="#FFCC00"/><polygon points="12.00,3.70 12.31,4.58 13.24,4.60 12.49,5.16 12.76,6.05 12.00,5.52 11.24,6.05 11.51,5.16 10.76,4.60 11.69,4.58" fill="#FFCC00"/><polygon points="15.50,4.64 15.81,5.52 16.74,5.54 15.99,6.10 16.26,6.99 15.50,6.46 14.74,6.99 15.01,6.10 14.26,5.54 15.19,5.52" fill="#FFCC00"/><polygon points="18.06,7.20 18.37,8.08 19.30,8.10 18.56,8.66 18.83,9.55 18.06,9.02 17.30,9.55 17.57,8.66 16.83,8.10 17.76,8.08" fill="#FFCC00"/></svg>)svg"},
    {"fr",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="0" width="8" height="24" fill="#0055A4"/><rect x="8" width="8" height="24" fill="#FFFFFF"/><rect x="16" width="8" height="24" fill="#EF4135"/></svg>)svg"},
    {"gb",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#012169"/><path d="M0 0L24 24M24 0L0 24" stroke="#FFFFFF" stroke-width="4.8"/><path d="M0 0L24 24M24 0L0 24" stroke="#C8102E" stroke-width="1.6"/><path d="M12 0V24M0 12H24" stroke="#FFFFFF" stroke-width="8"/><path d="M12 0V24M0 12H24" stroke="#C8102E" stroke-width="4.8"/></svg>)svg"},
    {"hk",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#DE2910"/><ellipse cx="12.00" cy="8.40" rx="3.2" ry="1.6" transform="rotate(-90.0 12.00 8.40)" fill="#FFFFFF"/><ellipse cx="15.42" cy="10.89" rx="3.2" ry="1.6" transform="rotate(-18.0 15.42 10.89)" fill="#FFFFFF"/><ellipse cx="14.12" cy="14.91" rx="3.2" ry="1.6" transform="rotate(54.0 14.12 14.91)" fill="#FFFFFF"/><ellipse cx="9.88" cy="14.91" rx="3.2" ry="1.6" transform="rotate(126.0 9.88 14.91)" fill="#FFFFFF"/><ellipse cx="8.58" cy="10.89" rx="3.2" ry="1.6" transform="rotate(198.0 8.58 10.89)" fill="#FFFFFF"/></svg>)svg"},
    {"jp",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#FFFFFF"/><circle cx="12" cy="12" r="6" fill="#BC002D"/></svg>)svg"},
    {"kr",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#FFFFFF"/><circle cx="12" cy="12" r="5" fill="#0047A0"/><path d="M7 12A5 5 0 0 1 17 12A2.5 2.5 0 0 1 12 12A2.5 2.5 0 0 0 7 12z" fill="#CD2E3A"/><path d="M3 5L6 2M4 6L7 3M5 7L8 4M16 20L19 17M17 21L20 18M18 22L21 19M3 19L6 22M16 4L19 7M18 3L21 6" stroke="#000000" stroke-width="0.8"/></svg>)svg"},
    {"sg",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="12" fill="#EF3340"/><rect y="12" width="24" height="12" fill="#FFFFFF"/><circle cx="7" cy="6" r="3.6" fill="#FFFFFF"/><circle cx="8.4" cy="6" r="3.4" fill="#EF3340"/></svg>)svg"},
    {"tw",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#FE0000"/><rect width="12" height="12" fill="#000095"/><circle cx="6" cy="6" r="3.2" fill="#FFFFFF"/><circle cx="6" cy="6" r="2" fill="#000095"/><circle cx="6" cy="6" r="1.7" fill="#FFFFFF"/></svg>)svg"},
    {"us",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0.000" width="24" height="1.846" fill="#B22234"/><rect y="1.846" width="24" height="1.846" fill="#FFFFFF"/><rect y="3.692" width="24" height="1.846" fill="#B22234"/><rect y="5.538" width="24" height="1.846" fill="#FFFFFF"/><rect y="7.385" width="24" height="1.846" fill="#B22234"/><rect y="9.231" width="24" height="1.846" fill="#FFFFFF"/><rect y="11.077" width="24" height="1.846" fill="#B22234"/><rect y="12.923" width="24" height="1.846" fill="#FFFFFF"/><rect y="14.769" width="24" height="1.846" fill="#B22234"/><rect y="16.615" width="24" height="1.846" fill="#FFFFFF"/><rect y="18.462" width="24" height="1.846" fill="#B22234"/><rect y="20.308" width="24" height="1.846" fill="#FFFFFF"/><rect y="22.154" width="24" height="1.846" fill="#B22234"/><rect width="11" height="12.92" fill="#3C3B6E"/></svg>)svg"},
    {"in",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0" width="24" height="8" fill="#FF9933"/><rect y="8" width="24" height="8" fill="#FFFFFF"/><rect y="16" width="24" height="8" fill="#138808"/><circle cx="12" cy="12" r="3" fill="none" stroke="#000080" stroke-width="0.8"/></svg>)svg"},
    {"nz",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#012169"/><path d="M0 0L12 12M12 0L0 12" stroke="#FFFFFF" stroke-width="2.4"/><path d="M6 0V12M0 6H12" stroke="#FFFFFF" stroke-width="4"/><path d="M6 0V12M0 6H12" stroke="#C8102E" stroke-width="2.4"/><polygon points="18.00,3.40 18.38,4.48 19.52,4.51 18.61,5.20 18.94,6.29 18.00,5.64 17.06,6.29 17.39,5.20 16.48,4.51 17.62,4.48" fill="#C8102E"/><polygon points="15.00,9.40 15.38,10.48 16.52,10.51 15.61,11.20 15.94,12.29 15.00,11.64 14.06,12.29 14.39,11.20 13.48,10.51 14.62,10.48" fill="#C8102E"/><polygon points="21.00,8.40 21.38,9.48 22.52,9.51 21.61,10.20 21.94,11.29 21.00,10.64 20.06,11.29 20.39,10.20 19.48,9.51 20.62,9.48" fill="#C8102E"/><polygon points="18.00,17.40 18.38,18.48 19.52,18.51 18.61,19.20 18.94,20.29 18.00,19.64 17.06,20.29 17.39,19.20 16.48,18.51 17.62,18.48" fill="#C8102E"/></svg>)svg"},
    {"mx",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="0" width="8" height="24" fill="#006847"/><rect x="8" width="8" height="24" fill="#FFFFFF"/><rect x="16" width="8" height="24" fill="#CE1126"/><circle cx="12" cy="12" r="2.4" fill="#8C6A2F"/></svg>)svg"},
    {"za",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="12" fill="#E03C31"/><rect y="12" width="24" height="12" fill="#001489"/><path d="M0 0L12 12L0 24" fill="none" stroke="#FFFFFF" stroke-width="7"/><path d="M12 12H24" stroke="#FFFFFF" stroke-width="7"/><path d="M0 0L12 12L0 24" fill="none" stroke="#007749" stroke-width="4"/><path d="M12 12H24" stroke="#007749" stroke-width="4"/><path d="M0 3.5L8.5 12L0 20.5z" fill="#FFB81C"/><path d="M0 5.5L6.5 12L0 18.5z" fill="#000000"/></svg>)svg"},
    {"tr",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#E30A17"/><circle cx="10" cy="12" r="6" fill="#FFFFFF"/><circle cx="11.5" cy="12" r="4.8" fill="#E30A17"/><polygon points="16.50,9.40 17.11,11.16 18.97,11.20 17.49,12.32 18.03,14.10 16.50,13.04 14.97,14.10 15.51,12.32 14.03,11.20 15.89,11.16" fill="#FFFFFF"/></svg>)svg"},
    {"se",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#006AA7"/><rect x="9" width="4" height="24" fill="#FECC00"/><rect y="10" width="24" height="4" fill="#FECC00"/></svg>)svg"},
    {"no",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#BA0C2F"/><rect x="9" width="4" height="24" fill="#FFFFFF"/><rect y="10" width="24" height="4" fill="#FFFFFF"/><rect x="10" width="2" height="24" fill="#00205B"/><rect y="11" width="24" height="2" fill="#00205B"/></svg>)svg"},
    {"dk",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#C8102E"/><rect x="9" width="4" height="24" fill="#FFFFFF"/><rect y="10" width="24" height="4" fill="#FFFFFF"/></svg>)svg"},
    {"pl",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0" width="24" height="12" fill="#FFFFFF"/><rect y="12" width="24" height="12" fill="#DC143C"/></svg>)svg"},
    {"hu",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0" width="24" height="8" fill="#CE2939"/><rect y="8" width="24" height="8" fill="#FFFFFF"/><rect y="16" width="24" height="8" fill="#477050"/></svg>)svg"},
    {"cz",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0" width="24" height="12" fill="#FFFFFF"/><rect y="12" width="24" height="12" fill="#D7141A"/><path d="M0 0L12 12L0 24z" fill="#11457E"/></svg>)svg"},
    {"ru",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0" width="24" height="8" fill="#FFFFFF"/><rect y="8" width="24" height="8" fill="#0039A6"/><rect y="16" width="24" height="8" fill="#D52B1E"/></svg>)svg"},
    {"th",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#A51931"/><rect y="4" width="24" height="16" fill="#F4F5F8"/><rect y="8" width="24" height="8" fill="#2D2A4A"/></svg>)svg"},
    {"id", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0" width="24" height="12" fill="#FF0000"/><rect y="12" width="24" height="12" fill="#FFFFFF"/></svg>)svg"},
    {"my",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0.000" width="24" height="1.714" fill="#CC0001"/><rect y="1.714" width="24" height="1.714" fill="#FFFFFF"/><rect y="3.429" width="24" height="1.714" fill="#CC0001"/><rect y="5.143" width="24" height="1.714" fill="#FFFFFF"/><rect y="6.857" width="24" height="1.714" fill="#CC0001"/><rect y="8.571" width="24" height="1.714" fill="#FFFFFF"/><rect y="10.286" width="24" height="1.714" fill="#CC0001"/><rect y="12.000" width="24" height="1.714" fill="#FFFFFF"/><rect y="13.714" width="24" height="1.714" fill="#CC0001"/><rect y="15.429" width="24" height="1.714" fill="#FFFFFF"/><rect y="17.143" width="24" height="1.714" fill="#CC0001"/><rect y="18.857" width="24" height="1.714" fill="#FFFFFF"/><rect y="20.571" width="24" height="1.714" fill="#CC0001"/><rect y="22.286" width="24" height="1.714" fill="#FFFFFF"/><rect width="13" height="13.7" fill="#010066"/><circle cx="5.5" cy="6.8" r="4" fill="#FFCC00"/><circle cx="6.6" cy="6.8" r="3.4" fill="#010066"/><polygon points="10.00,4.60 10.52,6.09 12.09,6.12 10.84,7.07 11.29,8.58 10.00,7.68 8.71,8.58 9.16,7.07 7.91,6.12 9.48,6.09" fill="#FFCC00"/></svg>)svg"},
    {"ph",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="12" fill="#0038A8"/><rect y="12" width="24" height="12" fill="#CE1126"/><path d="M0 0L13 12L0 24z" fill="#FFFFFF"/><circle cx="4.5" cy="12" r="2.2" fill="#FCD116"/></svg>)svg"},
    {"il",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#FFFFFF"/><rect y="3" width="24" height="3" fill="#0038B8"/><rect y="18" width="24" height="3" fill="#0038B8"/><path d="M12 7.5L16 14.5H8zM12 16.5L8 9.5H16z" fill="none" stroke="#0038B8" stroke-width="1"/></svg>)svg"},
    {"ae",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0" width="24" height="8" fill="#00732F"/><rect y="8" width="24" height="8" fill="#FFFFFF"/><rect y="16" width="24" height="8" fill="#000000"/><rect width="7" height="24" fill="#FF0000"/></svg>)svg"},
    {"sa",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#006C35"/><rect x="5" y="9" width="14" height="2" rx="1" fill="#FFFFFF"/><rect x="6" y="15" width="12" height="1.2" fill="#FFFFFF"/></svg>)svg"},
    {"vn",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#DA251D"/><polygon points="12.00,6.50 13.41,10.56 17.71,10.65 14.28,13.24 15.53,17.35 12.00,14.90 8.47,17.35 9.72,13.24 6.29,10.65 10.59,10.56" fill="#FFFF00"/></svg>)svg"},
    {"pk",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#01411C"/><rect width="6" height="24" fill="#FFFFFF"/><circle cx="15" cy="12" r="5.5" fill="#FFFFFF"/><circle cx="16.6" cy="10.8" r="4.8" fill="#01411C"/><polygon points="18.00,7.70 18.42,8.92 19.71,8.94 18.68,9.72 19.06,10.96 18.00,10.22 16.94,10.96 17.32,9.72 16.29,8.94 17.58,8.92" fill="#FFFFFF"/></svg>)svg"},
    {"cl",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="12" fill="#FFFFFF"/><rect y="12" width="24" height="12" fill="#D52B1E"/><rect width="10" height="12" fill="#0039A6"/><polygon points="5.00,3.20 5.66,5.09 7.66,5.13 6.07,6.35 6.65,8.27 5.00,7.12 3.35,8.27 3.93,6.35 2.34,5.13 4.34,5.09" fill="#FFFFFF"/></svg>)svg"},
    {"co",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="12" fill="#FCD116"/><rect y="12" width="24" height="6" fill="#003893"/><rect y="18" width="24" height="6" fill="#CE1126"/></svg>)svg"},
    {"ar",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0" width="24" height="8" fill="#74ACDF"/><rect y="8" width="24" height="8" fill="#FFFFFF"/><rect y="16" width="24" height="8" fill="#74ACDF"/><circle cx="12" cy="12" r="2.6" fill="#F6B40E"/></svg>)svg"},
    {"eg",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect y="0" width="24" height="8" fill="#CE1126"/><rect y="8" width="24" height="8" fill="#FFFFFF"/><rect y="16" width="24" height="8" fill="#000000"/><circle cx="12" cy="12" r="2.2" fill="#C09300"/></svg>)svg"},
    {"ng",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="0" width="8" height="24" fill="#008751"/><rect x="8" width="8" height="24" fill="#FFFFFF"/><rect x="16" width="8" height="24" fill="#008751"/></svg>)svg"},
};

}  // namespace

std::optional<std::string> builtin_flag_document(std::string_view key) {
    if (!key.starts_with("flag-")) return std::nullopt;
    key.remove_prefix(5);
    for (const auto& [code, svg] : kBuiltinFlags)
        if (code == key) return "square\n" + std::string(svg);
    return std::nullopt;
}

}  // namespace orv::data
