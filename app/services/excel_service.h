#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <vector>

#include "models/catalogo.h"
#include "models/cliente.h"
#include "models/empresa.h"
#include "models/factura.h"
#include "services/plantilla_catalogo_service.h"

// Writes the one-sheet workbooks the list screens export, into the user's
// documents folder as prefix_yyyyMMdd_HHmmss.xlsx, and returns the path.
// Every cell is text.
class ExcelService {
public:
    using Json = models::Json;

    QCoro::Task<QString> exportClientesToExcel(std::vector<Cliente> clientes, std::vector<Empresa> empresas);
    QCoro::Task<QString> exportClientesxProductoToExcel(std::vector<Cliente> clientes, QString producto,
                                                        std::vector<Empresa> empresas);
    // `referidos`: prospect id -> the referrer's names.
    QCoro::Task<QString> exportProspectosToExcel(std::vector<Cliente> prospectos, std::vector<Empresa> empresas,
                                                 QHash<qint64, QString> referidos);
    // Looks up each distinct company of the invoices' clients once.
    QCoro::Task<QString> exportFacturasToExcel(std::vector<Factura> facturas);
    QCoro::Task<QString> exportInventariosToExcel(std::vector<Inventario> inventarios,
                                                  std::vector<Categoria> categorias);
    // `items`: sold-item records, each with its item-cost links under "costos".
    QCoro::Task<QString> exportProductosPorMesToExcel(std::vector<Json> items, int mes, int anio);
    QCoro::Task<QString> exportPlantillaCatalogoMasivo(std::vector<PlantillaCatalogoRow> rows, QString pais);

    // prefix + "_yyyyMMdd_HHmmss.xlsx" from the given local time.
    static QString _generarNombreArchivo(const QString& prefix, const QDateTime& now);
    // es_CO money without symbol or decimals: 45000 -> "45.000".
    static QString formatMoney(double amount);

    // Rows of text cells, as the writers lay them out (pure; used by the
    // benchmarks and tests). Company names by company id.
    static std::vector<std::vector<QString>> filasFacturas(const std::vector<Factura>& facturas,
                                                           const QHash<qint64, QString>& empresas);
    // An encoded one-sheet workbook; empty when encoding failed.
    static QByteArray encodeWorkbook(const QString& sheetName, const std::vector<std::vector<QString>>& rows);

private:
    // Encodes, then writes into the documents folder; returns the path.
    static QString writeWorkbook(const QString& prefix, const QString& sheetName,
                                 const std::vector<std::vector<QString>>& rows);
};
