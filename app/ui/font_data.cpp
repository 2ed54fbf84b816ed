// The interface fonts compiled into the program. The build defines
// ORV_FONT_DIR (the packaged fonts folder) to embed them; without it the
// table is empty and the fonts are read from the source tree at run time.
#include "app/ui/font_data.hpp"

namespace orv::app {

#ifdef ORV_FONT_DIR

// Each face becomes a read-only blob between two labels.
#define ORV_EMBED(sym, file)                                                                                          \
    __asm__(".section .rodata\n.balign 16\n.global " #sym "_start\n" #sym "_start:\n.incbin \"" ORV_FONT_DIR "/" file \
            "\"\n.global " #sym "_end\n" #sym "_end:\n.previous\n");                                                  \
    extern "C" const unsigned char sym##_start[];                                                                     \
    extern "C" const unsigned char sym##_end[];

ORV_EMBED(orv_font_inter_400, "@fontsource/inter/files/inter-latin-400-normal.woff2")
ORV_EMBED(orv_font_inter_500, "@fontsource/inter/files/inter-latin-500-normal.woff2")
ORV_EMBED(orv_font_inter_600, "@fontsource/inter/files/inter-latin-600-normal.woff2")
ORV_EMBED(orv_font_geist_sans_400, "@fontsource/geist-sans/files/geist-sans-latin-400-normal.woff2")
ORV_EMBED(orv_font_geist_sans_500, "@fontsource/geist-sans/files/geist-sans-latin-500-normal.woff2")
ORV_EMBED(orv_font_geist_sans_600, "@fontsource/geist-sans/files/geist-sans-latin-600-normal.woff2")
ORV_EMBED(orv_font_onest_400, "@fontsource/onest/files/onest-latin-400-normal.woff2")
ORV_EMBED(orv_font_onest_500, "@fontsource/onest/files/onest-latin-500-normal.woff2")
ORV_EMBED(orv_font_onest_600, "@fontsource/onest/files/onest-latin-600-normal.woff2")
ORV_EMBED(orv_font_plus_jakarta_sans_400,
          "@fontsource/plus-jakarta-sans/files/plus-jakarta-sans-latin-400-normal.woff2")
ORV_EMBED(orv_font_plus_jakarta_sans_500,
          "@fontsource/plus-jakarta-sans/files/plus-jakarta-sans-latin-500-normal.woff2")
ORV_EMBED(orv_font_plus_jakarta_sans_600,
          "@fontsource/plus-jakarta-sans/files/plus-jakarta-sans-latin-600-normal.woff2")
ORV_EMBED(orv_font_dm_sans_400, "@fontsource/dm-sans/files/dm-sans-latin-400-normal.woff2")
ORV_EMBED(orv_font_dm_sans_500, "@fontsource/dm-sans/files/dm-sans-latin-500-normal.woff2")
ORV_EMBED(orv_font_dm_sans_600, "@fontsource/dm-sans/files/dm-sans-latin-600-normal.woff2")
ORV_EMBED(orv_font_figtree_400, "@fontsource/figtree/files/figtree-latin-400-normal.woff2")
ORV_EMBED(orv_font_figtree_500, "@fontsource/figtree/files/figtree-latin-500-normal.woff2")
ORV_EMBED(orv_font_figtree_600, "@fontsource/figtree/files/figtree-latin-600-normal.woff2")
ORV_EMBED(orv_font_outfit_400, "@fontsource/outfit/files/outfit-latin-400-normal.woff2")
ORV_EMBED(orv_font_outfit_500, "@fontsource/outfit/files/outfit-latin-500-normal.woff2")
ORV_EMBED(orv_font_outfit_600, "@fontsource/outfit/files/outfit-latin-600-normal.woff2")
ORV_EMBED(orv_font_ibm_plex_sans_400, "@fontsource/ibm-plex-sans/files/ibm-plex-sans-latin-400-normal.woff2")
ORV_EMBED(orv_font_ibm_plex_sans_500, "@fontsource/ibm-plex-sans/files/ibm-plex-sans-latin-500-normal.woff2")
ORV_EMBED(orv_font_ibm_plex_sans_600, "@fontsource/ibm-plex-sans/files/ibm-plex-sans-latin-600-normal.woff2")
ORV_EMBED(orv_font_jetbrains_mono_400, "@fontsource/jetbrains-mono/files/jetbrains-mono-latin-400-normal.woff2")
ORV_EMBED(orv_font_jetbrains_mono_500, "@fontsource/jetbrains-mono/files/jetbrains-mono-latin-500-normal.woff2")
ORV_EMBED(orv_font_jetbrains_mono_600, "@fontsource/jetbrains-mono/files/jetbrains-mono-latin-600-normal.woff2")
ORV_EMBED(orv_font_phosphor, "@phosphor-icons/web/src/regular/Phosphor.ttf")
#undef ORV_EMBED

namespace {
// A face string must equal, character for character, what fonts.cpp looks up:
// ORV_FACES("geist-sans") yields "geist-sans/files/geist-sans-latin-400-normal.woff2" for the
// regular face, without the "@fontsource/" prefix of the path on disk. The last row matches
// kIconFace. If a string differs, font_file_bytes does not find the row and goes on to look in the
// fonts folder. Nine typefaces with three weights each plus the icon font make 28 rows; the
// display slot needs none because it repeats the 600 file. A new typeface needs its ORV_EMBED
// lines, its rows here and a row in kFonts.
const EmbeddedFont kEmbedded[] = {
    {"inter/files/inter-latin-400-normal.woff2", orv_font_inter_400_start, orv_font_inter_400_end},
    {"inter/files/inter-latin-500-normal.woff2", orv_font_inter_500_start, orv_font_inter_500_end},
    {"inter/files/inter-latin-600-normal.woff2", orv_font_inter_600_start, orv_font_inter_600_end},
    {"geist-sans/files/geist-sans-latin-400-normal.woff2", orv_font_geist_sans_400_start, orv_font_geist_sans_400_end},
    {"geist-sans/files/geist-sans-latin-500-normal.woff2", orv_font_geist_sans_500_start, orv_font_geist_sans_500_end},
    {"geist-sans/files/geist-sans-latin-600-normal.woff2", orv_font_geist_sans_600_start, orv_font_geist_sans_600_end},
    {"onest/files/onest-latin-400-normal.woff2", orv_font_onest_400_start, orv_font_onest_400_end},
    {"onest/files/onest-latin-500-normal.woff2", orv_font_onest_500_start, orv_font_onest_500_end},
    {"onest/files/onest-latin-600-normal.woff2", orv_font_onest_600_start, orv_font_onest_600_end},
    {"plus-jakarta-sans/files/plus-jakarta-sans-latin-400-normal.woff2", orv_font_plus_jakarta_sans_400_start,
     orv_font_plus_jakarta_sans_400_end},
    {"plus-jakarta-sans/files/plus-jakarta-sans-latin-500-normal.woff2", orv_font_plus_jakarta_sans_500_start,
     orv_font_plus_jakarta_sans_500_end},
    {"plus-jakarta-sans/files/plus-jakarta-sans-latin-600-normal.woff2", orv_font_plus_jakarta_sans_600_start,
     orv_font_plus_jakarta_sans_600_end},
    {"dm-sans/files/dm-sans-latin-400-normal.woff2", orv_font_dm_sans_400_start, orv_font_dm_sans_400_end},
    {"dm-sans/files/dm-sans-latin-500-normal.woff2", orv_font_dm_sans_500_start, orv_font_dm_sans_500_end},
    {"dm-sans/files/dm-sans-latin-600-normal.woff2", orv_font_dm_sans_600_start, orv_font_dm_sans_600_end},
    {"figtree/files/figtree-latin-400-normal.woff2", orv_font_figtree_400_start, orv_font_figtree_400_end},
    {"figtree/files/figtree-latin-500-normal.woff2", orv_font_figtree_500_start, orv_font_figtree_500_end},
    {"figtree/files/figtree-latin-600-normal.woff2", orv_font_figtree_600_start, orv_font_figtree_600_end},
    {"outfit/files/outfit-latin-400-normal.woff2", orv_font_outfit_400_start, orv_font_outfit_400_end},
    {"outfit/files/outfit-latin-500-normal.woff2", orv_font_outfit_500_start, orv_font_outfit_500_end},
    {"outfit/files/outfit-latin-600-normal.woff2", orv_font_outfit_600_start, orv_font_outfit_600_end},
    {"ibm-plex-sans/files/ibm-plex-sans-latin-400-normal.woff2", orv_font_ibm_plex_sans_400_start,
     orv_font_ibm_plex_sans_400_end},
    {"ibm-plex-sans/files/ibm-plex-sans-latin-500-normal.woff2", orv_font_ibm_plex_sans_500_start,
     orv_font_ibm_plex_sans_500_end},
    {"ibm-plex-sans/files/ibm-plex-sans-latin-600-normal.woff2", orv_font_ibm_plex_sans_600_start,
     orv_font_ibm_plex_sans_600_end},
    {"jetbrains-mono/files/jetbrains-mono-latin-400-normal.woff2", orv_font_jetbrains_mono_400_start,
     orv_font_jetbrains_mono_400_end},
    {"jetbrains-mono/files/jetbrains-mono-latin-500-normal.woff2", orv_font_jetbrains_mono_500_start,
     orv_font_jetbrains_mono_500_end},
    {"jetbrains-mono/files/jetbrains-mono-latin-600-normal.woff2", orv_font_jetbrains_mono_600_start,
     orv_font_jetbrains_mono_600_end},
    {"phosphor", orv_font_phosphor_start, orv_font_phosphor_end},
};
}  // namespace

// The span views a static array whose pointers lead into the program's read-only data, so the
// table and the bytes behind it stay valid for the whole run and need neither a lock nor freeing.
// The end label sits just past the last byte: begin to end is a half-open range, and end minus
// begin is the exact file size, without the alignment padding that may follow.
std::span<const EmbeddedFont> embedded_fonts() { return kEmbedded; }

#else

// The span has size zero, so the search loop in font_file_bytes makes no pass and the lookup goes
// on to the file cache and the fonts folder. Callers need no build check of their own: both
// branches give this function the same signature, and the preprocessor keeps exactly one of the
// two definitions.
std::span<const EmbeddedFont> embedded_fonts() { return {}; }

#endif

}  // namespace orv::app
