/*
 * Turns clients, prospects, invoices, stock, monthly product sales and catalogue templates into
 * .xlsx files. Each export first builds a table of strings, header included, and then hands it to
 * `encodeWorkbook`, which produces the file's bytes through a temporary file. `writeWorkbook`
 * saves those bytes in the documents folder; the prospects export does the same steps itself so
 * that it can log them. Cells are matched to headers by position alone, so a column has to be
 * added or moved in both places. Encoding and saving failures are thrown as `ServiceException`,
 * while a company name that cannot be fetched only changes its cell.
 */
#include "services/excel_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <xlsxwriter.h>

#include <cmath>
#include <exception>
#include <unordered_set>

#include "config/settings.h"
#include "platform/app_context.h"
#include "platform/known_folders.h"
#include "services/empresa_service.h"
#include "services/http/service_exception.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/utils.h"

namespace {

using Json = models::Json;
using Rows = std::vector<std::vector<QString>>;

// Shown for a product without a name on invoice lines, in the stock list and in the monthly sales.
const QString kSinNombre = QStringLiteral("Sin nombre");

// 5 March 2025 gives "05/03/2025". A missing or invalid date gives an empty text, which
// `encodeWorkbook` leaves as a blank cell.
QString fecha(const std::optional<QDateTime>& dt) {
    return dt && dt->isValid() ? dt->toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString text(const std::optional<QString>& v) { return v.value_or(QString()); }

// Has three outcomes: blank when the client has no company, the name when it is found, and
// otherwise the id, such as "ID: 12", so that the link is still visible in the sheet.
QString nombreEmpresa(const Cliente& c, const std::vector<Empresa>& empresas) {
    if (!c.empresaId) return {};
    for (const Empresa& e : empresas) {
        if (e.id == c.empresaId) {
            if (e.nombre) return *e.nombre;
            // The matching company has no name; stop searching and fall through to the id text.
            break;
        }
    }
    return QStringLiteral("ID: ") + QString::number(*c.empresaId);
}

// Builds the cells shared by the two client exports: 11 with the id, 10 without. The order must
// match the header rows in `exportClientesToExcel` and `exportClientesxProductoToExcel`, and
// `conId` must agree with whether that header starts with "ID".
std::vector<QString> filaCliente(const Cliente& c, const std::vector<Empresa>& empresas, bool conId) {
    std::vector<QString> row;
    row.reserve(11);
    if (conId) row.push_back(c.id ? QString::number(*c.id) : QString());
    row.push_back(text(c.nombres));
    row.push_back(text(c.apellidos));
    row.push_back(fecha(c.cumple));
    row.push_back(text(c.celular));
    row.push_back(text(c.email));
    row.push_back(text(c.direccion));
    row.push_back(text(c.ciudad));
    row.push_back(text(c.barrio));
    row.push_back(nombreEmpresa(c, empresas));
    row.push_back(fecha(c.createdAt));
    return row;
}

// Compares in lower case, so "Activo" and "ACTIVO" both read as converted. A missing state, or one
// not listed here, falls to "Pendiente".
QString estadoProspecto(const std::optional<QString>& estado) {
    const QString e = estado.value_or(QString()).toLower();
    if (e == u"activo" || e == u"concretado") return QStringLiteral("Convertido a Cliente");
    if (e == u"indeciso") return QStringLiteral("Indeciso");
    if (e == u"perdido") return QStringLiteral("No interesado");
    return QStringLiteral("Pendiente");
}

// Marked noreturn because callers dereference a pointer right after the check that calls this; it
// must keep throwing for those lines to hold.
[[noreturn]] void errorProducto(const QString& detalle) {
    throw ServiceException(QStringLiteral("Datos incompletos para exportar los productos: ") + detalle);
}

// Gives nullptr alike for a value that is not an object, an absent key and a JSON null, so callers
// test one thing. The pointer refers into `object` and is valid only while that object lives
// unchanged.
const Json* field(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Absent counts as 0, but a present value of another type, such as the text "12", stops the
// export. `what` names the field in the message.
double numberOf(const Json* v, const QString& what) {
    if (!v) return 0;
    if (!v->is_number()) errorProducto(what + QStringLiteral(" no es un número"));
    return v->get<double>();
}

}  // namespace

QString ExcelService::_generarNombreArchivo(const QString& prefix, const QDateTime& now) {
    // Converted to local time so that the name shows the user's clock whatever zone `now` is
    // expressed in.
    const QDateTime local = now.toLocalTime();
    return prefix + u'_' + local.toString(QStringLiteral("yyyyMMdd")) + u'_' +
           local.toString(QStringLiteral("HHmmss")) + QStringLiteral(".xlsx");
}

QString ExcelService::formatMoney(double amount) { return Utils::formatGrouped(amount, 0, u'.', u','); }

// The library writes to a path, so the workbook goes to a temporary file that is then read back
// into memory. Failures are reported as an empty array; a real workbook is never empty, so callers
// can test for that.
QByteArray ExcelService::encodeWorkbook(const QString& sheetName, const Rows& rows) {
    const QString tmpDir = AppContext::instance().knownFolders().temporary();
    // The X's are replaced to make a unique name. The object removes the file when it goes out of
    // scope, on the early returns too, so it must outlive the read at the end.
    QTemporaryFile tmp(QDir(tmpDir).filePath(QStringLiteral("libro_XXXXXX.xlsx")));
    if (!tmp.open()) return {};
    const QByteArray path = QFile::encodeName(tmp.fileName());
    // Opening was only needed to reserve the name. The handle is released so that the library can
    // open the same path for writing; the file itself stays until `tmp` is destroyed.
    tmp.close();

    // `options` keeps a raw pointer into this array, so it is a named local that lives past
    // workbook_close. The cast below is needed because the library's field is a non-const char*.
    const QByteArray tmpDirName = QFile::encodeName(tmpDir);
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = const_cast<char*>(tmpDirName.constData());
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook) return {};
    const QByteArray name = sheetName.toUtf8();
    // Comes back null when the library refuses the sheet name; `ok` then skips the cells, but the
    // workbook is still closed below.
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.constData());
    bool ok = sheet != nullptr;
    // Both loops stop at the first cell that cannot be written, so a workbook with cells missing
    // is not returned as good.
    for (size_t r = 0; ok && r < rows.size(); ++r) {
        for (size_t c = 0; ok && c < rows[r].size(); ++c) {
            if (rows[r][c].isEmpty()) continue;  // an empty text cell is a blank one
            const QByteArray value = rows[r][c].toUtf8();
            // The library rejects a text over Excel's limit of 32,767 characters, so a single
            // oversized cell makes the whole encoding fail.
            ok = worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), value.constData(), nullptr) == LXW_NO_ERROR;
        }
    }
    // The close comes first in the expression so that it runs even after a failed cell: it is what
    // writes the file and also frees the workbook. Putting `ok` on the left would skip it and
    // leak.
    ok = workbook_close(workbook) == LXW_NO_ERROR && ok;
    if (!ok) return {};
    QFile file(tmp.fileName());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Encodes before touching the documents folder, so a failed encoding leaves no file there.
QString ExcelService::writeWorkbook(const QString& prefix, const QString& sheetName, const Rows& rows) {
    const QByteArray bytes = encodeWorkbook(sheetName, rows);
    if (bytes.isEmpty()) throw ServiceException(QStringLiteral("Error al generar el archivo Excel"));
    const QString folder = AppContext::instance().knownFolders().documents();
    QString path = folder + u'/' + _generarNombreArchivo(prefix, AppContext::instance().clock().now());
    QFile file(path);
    // A file already bearing this name is replaced. If it has to be created, only its owner gets
    // read and write permission, as the sheets hold personal data. A short write counts as a
    // failure, the same as a file that cannot be opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size())
        throw ServiceException(QStringLiteral("No se pudo guardar el archivo Excel: ") + file.errorString());
    file.close();
    return path;
}

// Nothing is awaited here, so the encoding and the disk write run in one go on the calling thread.
QCoro::Task<QString> ExcelService::exportClientesToExcel(std::vector<Cliente> clientes, std::vector<Empresa> empresas) {
    Rows rows;
    rows.reserve(clientes.size() + 1);
    rows.push_back({"ID", "Nombres", "Apellidos", "Cumpleaños", "Celular", "Email", "Dirección", "Ciudad", "Barrio",
                    "Empresa", "Fecha Creación"});
    for (const Cliente& c : clientes) rows.push_back(filaCliente(c, empresas, true));
    co_return writeWorkbook(QStringLiteral("clientes"), QStringLiteral("Clientes"), rows);
}

QCoro::Task<QString> ExcelService::exportClientesxProductoToExcel(std::vector<Cliente> clientes, QString producto,
                                                                  std::vector<Empresa> empresas) {
    Rows rows;
    // Three extra rows: the product title, a blank one and the headers. The clients therefore
    // start on the sheet's fourth row.
    rows.reserve(clientes.size() + 3);
    rows.push_back({QStringLiteral("Producto: ") + producto});
    rows.push_back({QString()});
    // The same columns as the client export without "ID", matching the `false` passed to
    // `filaCliente`.
    rows.push_back({"Nombres", "Apellidos", "Cumpleaños", "Celular", "Email", "Dirección", "Ciudad", "Barrio",
                    "Empresa", "Fecha Creación"});
    for (const Cliente& c : clientes) rows.push_back(filaCliente(c, empresas, false));
    co_return writeWorkbook(QStringLiteral("clientes_producto"), QStringLiteral("Clientes"), rows);
}

QCoro::Task<QString> ExcelService::exportProspectosToExcel(std::vector<Cliente> prospectos,
                                                           std::vector<Empresa> empresas,
                                                           QHash<qint64, QString> referidos) {
    Rows rows;
    rows.reserve(prospectos.size() + 1);
    rows.push_back({"ID", "Nombres", "Apellidos", "Género", "Cumpleaños", "Celular", "Email", "Dirección", "Ciudad",
                    "Barrio", "Empresa", "Estado", "Es Prospecto", "Referido Por", "Fecha Creación"});
    for (const Cliente& p : prospectos) {
        // Fifteen cells in the order of the headers above. An unset prospect flag reads "No", and
        // a prospect without an id, or with no entry in `referidos`, gets a blank referrer.
        rows.push_back({p.id ? QString::number(*p.id) : QString(), text(p.nombres), text(p.apellidos), text(p.genero),
                        fecha(p.cumple), text(p.celular), text(p.email), text(p.direccion), text(p.ciudad),
                        text(p.barrio), nombreEmpresa(p, empresas), estadoProspecto(p.estadoReferido),
                        p.esProspecto.value_or(false) ? QStringLiteral("Sí") : QStringLiteral("No"),
                        p.id ? referidos.value(*p.id) : QString(), fecha(p.createdAt)});
    }

    // The name is made once, before encoding, so that the one logged is the one the file is saved
    // under.
    const QString nombre = _generarNombreArchivo(QStringLiteral("prospectos"), AppContext::instance().clock().now());
    qCDebug(lcReports).noquote() << "📊 Generando Excel de prospectos: " + nombre;
    const QByteArray bytes = encodeWorkbook(QStringLiteral("Prospectos"), rows);
    if (bytes.isEmpty()) throw ServiceException(QStringLiteral("Error al generar el archivo Excel"));
    qCDebug(lcReports).noquote() << "✅ Excel codificado: " + QString::number(bytes.size()) + " bytes";
    const QString folder = AppContext::instance().knownFolders().documents();
    qCDebug(lcReports).noquote() << "📁 Directorio: " + folder;
    const QString path = folder + u'/' + nombre;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size())
        throw ServiceException(QStringLiteral("No se pudo guardar el archivo Excel: ") + file.errorString());
    // Closed before the size is read below, so that buffered bytes are on disk and counted.
    file.close();
    qCDebug(lcReports).noquote() << "💾 Archivo guardado en: " + path;
    const QFileInfo info(path);
    qCDebug(lcReports).noquote() << "📏 Tamaño del archivo: " + QString::number(info.size()) + " bytes";
    qCDebug(lcReports).noquote() << "✅ Archivo existe: " + QString(info.exists() ? "true" : "false");
    co_return path;
}

// One row per invoice, with its items folded into the last cell. It does no look-ups or file
// access: company names must already be in `empresas`.
std::vector<std::vector<QString>> ExcelService::filasFacturas(const std::vector<Factura>& facturas,
                                                              const QHash<qint64, QString>& empresas) {
    Rows rows;
    rows.reserve(facturas.size() + 1);
    rows.push_back({"Número", "Fecha", "Cliente", "Celular", "Empresa", "Total", "Estado", "Total Abonos",
                    "Saldo Pendiente", "Items"});
    for (const Factura& f : facturas) {
        // Only payments whose state is "pagado", in any letter case, count. With a total of 100000
        // and payments of 30000 paid and 20000 pending, the row shows "30.000" paid and "70.000"
        // due. The balance is not clamped, so paying more than the total gives a negative one.
        qint64 pagado = 0;
        for (const Abono& a : f.abonos)
            if (a.estado.toLower() == u"pagado") pagado += a.valor;

        // The dash stays when the invoice has no client, the client has no company, or the company
        // is not in the map, for instance because its look-up failed.
        QString empresa = QStringLiteral("-");
        if (f.cliente && f.cliente->empresaId) {
            const auto it = empresas.constFind(*f.cliente->empresaId);
            if (it != empresas.constEnd()) empresa = it.value();
        }

        QStringList lineas;
        lineas.reserve(qsizetype(f.items.size()));
        for (const ItemFactura& item : f.items) {
            const qint64 cantidad = item.cantidad.value_or(0);
            const qint64 precio = item.precio.value_or(0);
            // Two units at 45000 read "2 x Crema - 45.000 c/u = 90.000". The amount is quantity
            // times price, not the item's stored subtotal, and a missing quantity or price counts
            // as 0.
            lineas << QString::number(cantidad) + QStringLiteral(" x ") + item.producto.value_or(kSinNombre) +
                          QStringLiteral(" - ") + formatMoney(double(precio)) + QStringLiteral(" c/u = ") +
                          formatMoney(double(cantidad) * double(precio));
        }

        // With no client the name cell is a single space, the same text that a client lacking both
        // names produces. The item lines are joined with line breaks inside one cell, so an
        // invoice remains one row.
        rows.push_back({f.numero, f.fecha.isValid() ? f.fecha.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
                        f.cliente ? text(f.cliente->nombres) + u' ' + text(f.cliente->apellidos) : QStringLiteral(" "),
                        f.cliente ? text(f.cliente->celular) : QString(), empresa, formatMoney(double(f.total)),
                        f.estado, formatMoney(double(pagado)), formatMoney(double(f.total - pagado)),
                        lineas.join(u'\n')});
    }
    return rows;
}

QCoro::Task<QString> ExcelService::exportFacturasToExcel(std::vector<Factura> facturas) {
    // Distinct companies in first-seen order, one look-up each.
    std::vector<qint64> ids;
    // `insert` reports true only the first time an id is seen: invoices for companies 5, 3, 5
    // leave `ids` as 5, 3.
    std::unordered_set<qint64> seen;
    for (const Factura& f : facturas)
        if (f.cliente && f.cliente->empresaId && seen.insert(*f.cliente->empresaId).second)
            ids.push_back(*f.cliente->empresaId);

    QHash<qint64, QString> nombres;
    if (!ids.empty()) {
        // Built only when some client has a company, so a list without any makes no request.
        EmpresaService empresaService(Settings::instance().backendUrl, AuthService());
        for (const qint64 id : ids) {
            try {
                // Awaited one after another. A refused look-up arrives as a failed result and is
                // passed over, so that company's invoices show "-" while a company found without a
                // name shows "Sin nombre".
                const ServiceResultOf<Empresa> result = co_await empresaService.obtenerEmpresaPorId(id);
                if (result.success && result.data)
                    nombres.insert(id, result.data->nombre.value_or(QStringLiteral("Sin nombre")));
            } catch (const std::exception& e) {
                // Logged and left behind: a missing name must not cost the user the whole export.
                qCDebug(lcReports).noquote()
                    << "Error al cargar empresa " + QString::number(id) + ": " + QString::fromUtf8(e.what());
            }
        }
    }
    co_return writeWorkbook(QStringLiteral("facturas"), QStringLiteral("Facturas"), filasFacturas(facturas, nombres));
}

QCoro::Task<QString> ExcelService::exportInventariosToExcel(std::vector<Inventario> inventarios,
                                                            std::vector<Categoria> categorias) {
    Rows rows;
    rows.reserve(inventarios.size() + 1);
    rows.push_back({"Producto", "Categoría", "Cantidad", "Precio", "Estado"});
    for (const Inventario& inv : inventarios) {
        // May be null when the stock entry carries no product record; name, category and price
        // then take their defaults.
        const Producto* p = inv.producto.record();
        QString categoria = QStringLiteral("Sin categoría");
        if (p && p->categoriaId) {
            for (const Categoria& c : categorias) {
                if (c.id == p->categoriaId) {
                    // A category that matches but has no name keeps "Sin categoría".
                    if (c.nombre) categoria = *c.nombre;
                    break;
                }
            }
        }
        // A missing quantity is treated as 0 and so reads "Sin Stock". A negative one does as
        // well, though its own cell shows the number as stored.
        const qint64 cantidad = inv.cantidad.value_or(0);
        rows.push_back({p && p->nombre ? *p->nombre : kSinNombre, categoria,
                        inv.cantidad ? QString::number(*inv.cantidad) : QStringLiteral("0"),
                        formatMoney(p ? p->precio.value_or(0) : 0),
                        cantidad < 1 ? QStringLiteral("Sin Stock") : QStringLiteral("Con Stock")});
    }
    co_return writeWorkbook(QStringLiteral("inventarios"), QStringLiteral("Sheet1"), rows);
}

// Checks each sold item while building its row. A malformed one throws before anything is written,
// so an incomplete report is not saved.
QCoro::Task<QString> ExcelService::exportProductosPorMesToExcel(std::vector<Json> items, int mes, int anio) {
    Rows rows;
    rows.reserve(items.size() + 3);
    // The raised figures point to the notes added under the table; keep both in step.
    rows.push_back({"Producto", "Precio Unitario²", "Cantidad", "Total costos³", "Total ventas²", "Ganancia aprox.¹"});
    for (const Json& item : items) {
        const Json* nombre = field(item, "producto");
        const QString producto = nombre ? models::jsonTextForm(*nombre) : kSinNombre;

        // Sums unit cost times quantity over the linked lots: 2 units at 8000 and 1 at 9000 make
        // 25000. With a subtotal of 45000 the profit is 20000. An item without "costos" keeps cost
        // 0, so its profit equals its sales.
        double costo = 0;
        if (const Json* costos = field(item, "costos")) {
            if (!costos->is_array()) errorProducto(producto + QStringLiteral(": costos no es una lista"));
            for (const Json& link : *costos) {
                // Two levels share the key "costo": the link's holds the lot, and the lot's holds
                // the unit cost. The quantity is read from the link, not from the lot.
                const Json* lote = field(link, "costo");
                if (!lote || !lote->is_object()) errorProducto(producto + QStringLiteral(": costo sin lote"));
                const Json* unitario = field(*lote, "costo");
                if (!unitario || !unitario->is_number())
                    errorProducto(producto + QStringLiteral(": lote sin costo unitario"));
                const Json* cantidad = field(link, "cantidad");
                if (!cantidad || !cantidad->is_number())
                    errorProducto(producto + QStringLiteral(": costo sin cantidad"));
                costo += unitario->get<double>() * cantidad->get<double>();
            }
        }
        const Json* subtotal = field(item, "subtotal");
        // Checked apart because `numberOf` would read an absent subtotal as 0 and show a loss. A
        // missing price or quantity, by contrast, is shown as 0.
        if (!subtotal) errorProducto(producto + QStringLiteral(": sin subtotal"));
        const double ventas = numberOf(subtotal, QStringLiteral("subtotal"));
        const Json* cantidad = field(item, "cantidad");

        rows.push_back({producto, formatMoney(numberOf(field(item, "precio"), QStringLiteral("precio"))),
                        cantidad ? models::jsonTextForm(*cantidad) : QStringLiteral("0"), formatMoney(costo),
                        formatMoney(ventas), formatMoney(ventas - costo)});
    }
    // A row with no cells writes nothing but still uses up a row number, which leaves a gap before
    // the notes.
    rows.push_back({});
    rows.push_back(
        {QStringLiteral("¹ Las ganancias son aproximadas. \n"
                        "² El ingreso varia dependiendo del precio al momento de registrar la venta.\n"
                        "³ El costo depende de la correcta asociación a una orden de compra a partir del "
                        "1/07/2025.\n"
                        "* De esta lista se excluyen los ítems que corresponden a envíos.")});
    // July 2025 gives "productos_7_2025"; the month is not padded, and the export's own date and
    // time follow it in the file name.
    const QString prefix = QStringLiteral("productos_") + QString::number(mes) + u'_' + QString::number(anio);
    co_return writeWorkbook(prefix, QStringLiteral("Productos"), rows);
}

QCoro::Task<QString> ExcelService::exportPlantillaCatalogoMasivo(std::vector<PlantillaCatalogoRow> filas,
                                                                 QString pais) {
    Rows rows;
    rows.reserve(filas.size() + 1);
    // The price header depends on `pais`; the other four are fixed.
    rows.push_back({"Código", "Nombre", plantilla_catalogo::precioHeader(pais), "Cantidad", "Número de orden"});
    for (const PlantillaCatalogoRow& f : filas) {
        // A row without a reference price gets a blank cell, not a 0. The order number is left
        // blank in each row.
        rows.push_back({QString::number(f.codigo), f.nombre,
                        f.precioRef ? plantilla_catalogo::numberText(*f.precioRef) : QString(),
                        QString::number(f.cantidad), QString()});
    }
    co_return writeWorkbook(QStringLiteral("plantilla_catalogo"), QStringLiteral("Sheet1"), rows);
}
