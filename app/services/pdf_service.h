#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "models/cuenta.h"
#include "models/factura.h"
#include "services/auth_service.h"
#include "services/cuenta_service.h"
#include "services/pdf_theme.h"

// The PDF sales receipt of one invoice: logo and WhatsApp QR code, client
// block, lines, total, instalment plan, collection accounts, closing message
// and a footer with the consultant's contact on every page. US Letter, 30 pt
// margins, drawn with QPdfWriter and our own paginator.
class PdfService {
public:
    using Progreso = std::function<void(QString)>;

    // Set by the caller after construction; a new pair for every receipt.
    CuentaService cuentaService;
    AuthService authService;

    // Reads the token and, when there is one, the consultant's accounts (a
    // failure there is logged and the receipt made without them); then
    // generarFacturaPdf. Answers the written file's path.
    QCoro::Task<QString> generarFacturaPdfUniversal(Factura factura, Progreso onProgress, QString tema);
    // Builds the document and writes it to a new file in the user's private
    // temporary folder. Throws on a missing logo or a failed write.
    QCoro::Task<QString> generarFacturaPdf(Factura factura, std::optional<std::vector<Cuenta>> cuentas,
                                           Progreso onProgress, QString tema);

    // The whole document as PDF bytes.
    static QByteArray generarPdf(const Factura& factura, const std::optional<std::vector<Cuenta>>& cuentas,
                                 const Progreso& onProgress, const QString& tema);

    // "neutro" (any case) gives the blue theme, anything else the classic one.
    static PdfTheme getTheme(const QString& tema);
    // The amount in the consultant's country format, no decimals: "MX" and
    // "PE" their own, anything else "$" with es_CO grouping. None is 0.
    static QString formatearMoneda(std::optional<qint64> monto, std::optional<QString> pais);
    // Six characters of A-Z and 0-9 from the system's secure random source.
    static QString generarCodigoAleatorio();
    // The click-to-chat link the QR code holds: the consultant's country dial
    // prefix and the digits of her number; a number that already starts with
    // "+" carries its own prefix.
    static QString enlaceWhatsApp(const Consultora& consultora);
    // "factura_<number>_<code>.pdf", the number cut to letters, digits, "_"
    // and "-" so it can never leave the folder.
    static QString nombreArchivo(const QString& numero, const QString& codigo);
};
