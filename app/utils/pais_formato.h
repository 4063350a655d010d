#pragma once

#include <QString>
#include <QStringList>

// Per-country phone and document formats of the consultant's forms: dial
// code, flag, phone mask and length, and the document-type labels.
class PaisFormato {
public:
    // The countries offered, in the order of the selectors.
    static const QStringList& paises();

    // Unknown countries get Colombia's code and flag.
    static QString dialCode(const QString& pais);
    static QString flagAsset(const QString& pais);
    // "XXX XXX XXXX"; empty for an unknown country.
    static QString phoneMask(const QString& pais);
    // 0: an unknown country, no fixed length.
    static int phoneDigits(const QString& pais);

    // The document type's local name ("CC" is "CURP" in MX); unknown: the code.
    static QString documentTypeLabel(const QString& pais, const QString& code);

    static QString digitsOf(const QString& text);
    // Live mask of a phone field: digits only, cut to the country's length,
    // grouped 3-3-rest.
    static QString formatPhoneNumber(const QString& input, const QString& pais);
    // "El número debe tener N dígitos" when the digits miss the country's
    // length; empty otherwise (an empty field is each form's own message).
    static QString phoneLengthError(const QString& value, const QString& pais);
};
