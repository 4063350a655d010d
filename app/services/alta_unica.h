#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

#include "services/http/http_client.h"
#include "services/http/query.h"

// A create made once, whatever the connection does. The transport never
// sends a write twice by itself, so a create whose connection closes after
// the server stored it ends with no answer (`HttpResponse::sinRespuesta`).
// Such a try is noted in her preferences before it is sent; with no answer
// the record is looked for at once and, while the note stays, before every
// later try of the same create (after a restart or a new sign-in too), so
// that a retry finds the record rather than making a second one. Before a
// create is first sent, the newest id among the records it may be found in
// is read and kept in the note: only a record above it can be this try's
// (ids only grow), so an identical record she made on purpose a minute
// before is not taken for it, and no clock is asked. The look reads every
// record above that id, however many she made meanwhile. Only an
// answer that decides takes the note out: a readable 2xx, or a refusal that
// stored nothing (any 4xx but a 401, which asks her to sign in and keeps
// it); a server error keeps it and looks, as a lost answer does. A look
// before a try that reads the list takes it out too. Every try renews the
// note, looked or not: it ages out only when she leaves it untried. A note
// is a digest keyed by the installation's secret (ClaveLocal): the fields
// may be her client's.
namespace AltaUnica {

using Json = nlohmann::ordered_json;

// A noted try: when its create was first sent, when she last tried it
// (seconds since the epoch), and the newest id among the records it may be
// found in before it was first sent. A record at or below that id was there
// before the create, whatever the clocks say (only older notes lack it).
struct Nota {
    qint64 desde = 0;
    qint64 intento = 0;
    std::optional<qint64> hasta;
    // What the try's own look needs besides (a raise's figures); an object.
    Json datos = Json::object();
};

struct Alta {
    QString base;  // the backend's address
    QString ruta;  // "/clientes"
    HttpHeaders headers;
    Json cuerpo;  // as sent
    // What makes two tries the same create: the fields as she gave them
    // (before any ciphering, which differs each time). Empty: `cuerpo`.
    QString huella;
    // Filters the stored records that may be this one (her records, or the
    // ones filtered by the create's own fields); the look adds the sort and
    // reads every page.
    Query candidatos;
    // Whether a listed record is the one this create makes.
    std::function<bool(const Json&)> esEste;
    // The note `crear` sent it under, shared by the copies: `encontrar` looks
    // with it once the answer took the note out.
    std::shared_ptr<std::optional<Nota>> enviada = std::make_shared<std::optional<Nota>>();
};

// The notes alone, for a create looked for its own way (`huella` as above).
// Without the secret these keep no note. ClaveLocal::preparar first.
bool pendiente(const QString& ruta, const QString& huella);
void anotar(const QString& ruta, const QString& huella);  // throws PreferencesError
void quitar(const QString& ruta, const QString& huella);
// The same, with what the look needs kept beside the note.
std::optional<Nota> nota(const QString& ruta, const QString& huella);
void anotar(const QString& ruta, const QString& huella, const Json& datos);  // throws PreferencesError

// The look `crear` makes before it sends again, for a create that may do
// something else than send when its earlier try is not there (the stock add
// adds to her row of the product). None when no try is noted, or when the
// list was read without it (the note goes); otherwise what `crear` answers:
// the record found, or `sinRevisar` when the server could not be asked.
QCoro::Task<std::optional<HttpResponse>> revisar(Alta alta);

// Answers the server's answer to the POST or, when an unanswered try stored
// it, a 200 whose body is the record found. Otherwise, while the note stays:
// a look before the POST that got no readable list (no answer, a 401, a
// server error, an unreadable body) sends nothing and answers `sinRevisar`.
// A first try whose newest id cannot be read sends nothing either: it
// answers the refusal, or a transport error;
// a POST that got no answer, a server error, or a 2xx that cannot be read
// and could not be looked for, and was not found answers `sinRespuesta`.
QCoro::Task<HttpResponse> crear(Alta alta);

// The stored record `alta` made, looked for as after a lost answer; none
// when the list has no such record. For an answer that came but cannot be
// read: when the look fails too, the try is noted again (her retry looks
// first) and it throws RespuestaPerdida.
QCoro::Task<std::optional<Json>> encontrar(Alta alta);

// A raise of a record's count (`cantidad`) by a PUT of the new figure, worked
// from a count just read: the server has no increment, so a raise whose
// answer was lost and is sent again from a fresh read would add its units
// twice. Such a raise is noted (the count it read and the one it wrote)
// before it is sent, and while the note stays, the next raise of the same
// units on that record compares the count read with them first. A lowering
// is a raise by fewer than no units, noted and settled alike.
struct Aumento {
    QString base;
    QString ruta;  // "/inventarios/7"
    HttpHeaders headers;
    Json cuerpo;          // as sent, with "cantidad" = leida + unidades
    qint64 leida = 0;     // the count read right before
    qint64 unidades = 0;  // added (below 0: taken off)
    // The count she saw when she asked for the raise, when the form shows
    // one: a note whose count read differs is of a raise she has seen since.
    std::optional<qint64> vista;
};
enum class Subida {
    Enviada,     // sent: `respuesta` is the server's (no answer: `sinRespuesta`)
    YaGuardada,  // an earlier raise that got no answer is in the count read: nothing sent
    Incierta,    // the count read is neither what the earlier raise read nor what it
                 // wrote (another write came since): nothing sent, and the note goes
};
struct Subido {
    Subida estado = Subida::Enviada;
    HttpResponse respuesta;
    qint64 escrito = 0;  // with YaGuardada and Incierta: the earlier raise's figure
};
QCoro::Task<Subido> aumentar(Aumento aumento);
// A raise of `unidades` noted on the record at `ruta` whose answer may have
// been lost: the count it read and the one it wrote. None when there is none.
struct Anotado {
    qint64 leida = 0;
    qint64 escrito = 0;
};
std::optional<Anotado> aumentoAnotado(const QString& ruta, qint64 unidades);
void quitarAumento(const QString& ruta, qint64 unidades);

// A create of a record stored as sent, looked for among the records
// of the same `relacion` (a key of `cuerpo`: her consultant, the stock row
// of a lot), the one whose every field sent matches (see `mismoValor`).
// The wall-clock dates named in `porDia` identify it by their day alone,
// in the note and in the match: a form that takes its date from the clock
// and shows only the day makes the same record at another second.
Alta porCampos(QString base, QString ruta, HttpHeaders headers, Json cuerpo, const char* relacion,
               std::initializer_list<const char*> porDia = {});

// Whether a value stored matches the one sent: a missing key and null
// alike, a relation by its id (an object or a bare id), a wall-clock date
// by its digits (the server adds "Z" and milliseconds), a number by its
// value (some servers give decimals as text). Lists are not compared.
bool mismoValor(const Json& enviado, const Json& guardado);

}  // namespace AltaUnica
