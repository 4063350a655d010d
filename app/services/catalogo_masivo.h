#pragma once

// The bulk catalogue template: what goes into the template the consultant
// downloads, and applying a filled one to her stock, cost lots and prices.

#include <QCoroTask>
#include <QString>
#include <vector>

#include "models/catalogo.h"
#include "services/plantilla_catalogo_service.h"

namespace catalogo_masivo {

// An uploaded workbook is untrusted: beyond this many data rows the reader
// refuses it before anything is written.
constexpr int kMaxFilas = plantilla_catalogo::kMaxFilas;
constexpr int kTamanoGrupo = 10;

// Available products of the country for the template: shipping category
// and products without code or id left out, "MX"/"PE" only with a price
// above 0, sorted by name.
std::vector<PlantillaCatalogoRow> filasPlantilla(const std::vector<Producto>& productos, const QString& pais);

// Fetches the products and builds the rows (throws on a failed fetch or a
// missing session: "No se encontró sesión de consultora.").
QCoro::Task<std::vector<PlantillaCatalogoRow>> cargarFilasPlantilla(QString pais);

struct Resultado {
    int actualizados = 0;
    int nuevos = 0;
    int sinCambios = 0;
    std::vector<QString> erroresLectura;
    std::vector<QString> erroresAplicar;
    QString texto() const;
};

// Applies the entries in groups of 10 (throws on a missing session or a
// failed fetch of the consultant, the catalogue or the stock; rows already
// applied stay applied).
QCoro::Task<Resultado> importar(CatalogoMasivoParseResult leido, QString pais);

}  // namespace catalogo_masivo
