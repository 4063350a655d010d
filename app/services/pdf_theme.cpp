/*
 * Turns a theme struct's five static colours into a PdfTheme map, through one template, so that
 * both themes carry the same five keys.
 */
#include "services/pdf_theme.h"

namespace {

template <typename T>
PdfTheme mapa() {
    return {{QStringLiteral("primary"), T::primary},
            {QStringLiteral("light"), T::light},
            {QStringLiteral("dark"), T::dark},
            {QStringLiteral("text"), T::text},
            {QStringLiteral("background"), T::background}};
}

}  // namespace

PdfTheme PdfThemeClasico::colores() { return mapa<PdfThemeClasico>(); }
PdfTheme PdfThemeNeutro::colores() { return mapa<PdfThemeNeutro>(); }
