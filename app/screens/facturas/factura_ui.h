#pragma once

#include <QDateTime>
#include <QListView>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStyle>
#include <functional>
#include <optional>

#include "models/factura.h"
#include "widgets/modal_overlay.h"

class QLabel;
class QPainter;
class QWidget;

// What the receipt screens share: the state words, the texts they derive
// from a receipt, the progress dialog of the long actions, the refusal
// snack bar and the painted card of the receipt rows.
namespace FacturaUi {

inline const QString kEstadoBorrador = QStringLiteral("Borrador");
inline const QString kEstadoPendiente = QStringLiteral("Pendiente");
inline const QString kEstadoPagado = QStringLiteral("Pagado");
inline const QString kEstadoAnulado = QStringLiteral("Anulado");

// The choices of every state list, in this order.
const QStringList& estados();

// Initials of a pair of names: the first character (a whole grapheme) of the
// first word and, with two words or more, of the last one, upper-cased; "?"
// when there is nothing to take.
QString iniciales(const QString& nombres, const QString& apellidos);
// The card's initials: the client's names, the consultant's in place of a
// missing one.
QString inicialesDe(const Factura& factura);
// A notice to her client that did not go (what it announced stays saved).
inline const QString kAvisoFallido = QStringLiteral("No se pudo enviar la notificación a tu cliente.");
// A notice that went out and whose answer was lost: it may have reached her
// client, and nothing else is sent after it.
// A receipt change that went out and whose answer was lost: it may be stored,
// and what it still owes is finished by "Reintentar", never made twice.
inline const QString kCambioQuizaGuardado = QStringLiteral(
    "No llegó la respuesta del servidor: puede que el cambio ya esté guardado. Revisa el recibo antes "
    "de repetirlo; si quedó algo pendiente, «Reintentar» lo completa sin repetir nada.");
// A line stored whose receipt total could not be written; %1 is the form's
// button, which finishes the total without writing the line again.
inline const QString kItemGuardadoTotalPendiente = QStringLiteral(
    "El item quedó guardado, pero el total del recibo quedó pendiente. «%1» lo completa sin repetir el item.");
inline const QString kAvisoQuizaEnviado = QStringLiteral(
    "No llegó la respuesta del servicio de mensajes: puede que la notificación sí le haya llegado a tu "
    "cliente. No se envió de nuevo.");
inline const QString kRecordatorioQuizaEnviado = QStringLiteral(
    "No llegó la respuesta del servicio de mensajes: puede que el recordatorio sí le haya llegado a tu "
    "cliente. No se envió de nuevo.");
inline const QString kClienteNoDisponible = QStringLiteral("Cliente no disponible");
// Names and surnames joined by one blank (each absent one as empty text);
// "Cliente no disponible" for a client that came without either.
QString nombreCliente(const std::optional<Cliente>& cliente);
// At most `maximo` characters of `texto`, so that measuring and eliding a
// text of any length stays cheap; a card shows far fewer anyway.
QString acotado(const QString& texto, qsizetype maximo = 256);
// Her calendar day as stored, "dd/MM/yyyy".
QString textoFecha(const QDateTime& fecha);
// The values of the instalments whose state is "pagado" in any case.
qint64 totalPagado(const Factura& factura);
QString dinero(qint64 monto);

// A state refusal ("Sólo se puede ..."): the accent pink, 4 seconds.
void rechazo(QWidget* context, const QString& texto);

// A spinner and a short text, not dismissible; the long actions open it and
// close it (finish) before their last snack bar.
class Progreso : public ModalOverlay {
    Q_OBJECT
public:
    Progreso(QWidget* context, const QString& texto);
    static Progreso* abrir(QWidget* context, const QString& texto);
    void setTexto(const QString& texto);

private:
    QLabel* m_texto = nullptr;
};

// A card list whose last rows can clear the floating buttons over it.
// On a wide window the cards keep a readable width, centred.
class ListaRecibos : public QListView {
    Q_OBJECT
public:
    static constexpr int kAnchoMaximo = 1040;
    explicit ListaRecibos(QWidget* parent = nullptr);
    void setMargenInferior(int px);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void colocarMargenes();
    int m_inferior = 0;
};

// The state chip as a picture, for painted rows (one per state and size).
QImage chipEstado(const QString& estado, qreal fontSize, qreal dpr);

// A white rounded card with a light pink border and a soft shadow, tinted
// under the pointer and ringed as the keyboard's current row. Answers the
// content rectangle inside `padding`.
QRect pintarTarjeta(QPainter* painter, const QRect& rect, QStyle::State state, int padding = 14);

// An empty list's notice: a large soft icon over a grey text.
QWidget* avisoVacio(const QString& icono, const QString& texto, QLabel** label = nullptr);

// A thin line in the divider colour.
QWidget* divisor();

// Leaves for a fresh home shell, every other screen closed.
void irAlInicio(QWidget* screen);

// One screen per receipt: its detail, the stock picker and the line and
// instalment forms carry the receipt's id, so that a deletion or an
// annulment can close them and a saved line can go back to the detail.
void marcarRecibo(QWidget* screen, std::optional<qint64> facturaId);
std::optional<qint64> reciboDe(const QWidget* screen);
// The screens of the receipt on `screen`'s navigator, bottom to top.
QList<QWidget*> pantallasDe(QWidget* screen, qint64 facturaId);
// Closes every screen of the receipt but `screen`.
void cerrarPantallasDe(QWidget* screen, qint64 facturaId);

}  // namespace FacturaUi
