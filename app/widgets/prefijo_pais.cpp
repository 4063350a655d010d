/*
 * A fixed-width label that shows a country's flag and dial code as rich text and keeps the plain
 * code beside it, so prefijo() answers what setPais last drew and is empty after vaciar.
 */
#include "widgets/prefijo_pais.h"

#include "utils/pais_formato.h"

PrefijoPais::PrefijoPais(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("paisBox"));
    setFixedWidth(150);
    setTextFormat(Qt::RichText);
    setStyleSheet(
        QStringLiteral("QLabel#paisBox { background: white; color: #212121; "
                       "border: 1px solid rgba(234,137,154,0.5); border-radius: 8px; "
                       "padding: 8px 10px; }"));
}

void PrefijoPais::setPais(const QString& pais) {
    m_prefijo = PaisFormato::dialCode(pais);
    // The code is escaped because the label reads its text as HTML.
    setText(QStringLiteral("<img src=\"%1\" width=\"24\" height=\"16\" style=\"vertical-align: middle\">&nbsp;&nbsp;%2")
                .arg(PaisFormato::flagAsset(pais), m_prefijo.toHtmlEscaped()));
    setAccessibleName(m_prefijo);
}

void PrefijoPais::vaciar() {
    m_prefijo.clear();
    clear();
    setAccessibleName(QString());
}
