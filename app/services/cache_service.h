#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/cliente.h"
#include "models/factura.h"
#include "models/json_read.h"
#include "models/ventas_mensuales.h"
#include "utils/segundo_plano.h"

// Tells a home that is open that a month was marked (`reciboLeido`).
class CacheAvisos : public QObject {
    Q_OBJECT
public:
    static CacheAvisos& instance();

Q_SIGNALS:
    void mesMarcado();
};

// The sales summaries kept in the preferences so the analytics screens open
// without waiting for the backend. Sign-out removes them (olvidarCaches).
class CacheService {
public:
    using Json = models::Json;

    static const QString kVentasMensuales;      // "ventas_mensuales"
    static const QString kProductosHistoricos;  // "productos_historicos"
    // The ranking's first ten, kept beside it so the home need not read
    // every buyer of the whole ranking to show them.
    static const QString kProductosHistoricosTop;  // "productos_historicos_top"
    static const QString kVentasLastUpdate;        // "ventas_last_update"
    // Every month's figures without its items and buyers, kept beside the
    // months so a start need not read them all.
    static const QString kVentasResumen;  // "ventas_resumen"
    // Secure-store key of the caches' cipher key (it goes with the session).
    static const QString kClaveCache;  // "cache_key"

    // The two lists hold her clients' deciphered data, so they are kept
    // enciphered in the preferences file, under a random key in the secure
    // store; the lists read back exactly as saved. Without a usable secure
    // store nothing is kept.

    // The month list, or an empty list. Each month keeps its buyers once
    // (see `VentasMensuales`); a month an earlier version stored with every
    // buyer whole is read once and stored again that way. A stored value that cannot be read
    // (damaged, another key, not a list of objects) is dropped, so the
    // caller rebuilds it; an older clear-text value is read once and kept
    // enciphered from then on.
    static QCoro::Task<Json> getVentas();
    // The same list, shared: it is kept parsed as last read or saved, and
    // read from disk again only when the stored value changed.
    static QCoro::Task<std::shared_ptr<const Json>> ventas();
    // The list as the home shows it: each month's figures (every value but
    // its items and buyers), read from the small value kept beside the
    // months; the whole list when that is missing or does not match them,
    // or when the whole list is kept in memory.
    static QCoro::Task<std::shared_ptr<const Json>> resumenVentas();
    // Lets go of the list kept in memory (at sign-out: it holds her clients).
    static void soltarVentasEnMemoria();
    // Removes both caches from memory and disk, every month's value and the
    // refresh time with them (at sign-out: they hold her clients).
    static void olvidarCaches();
    // Stores the whole list, records the time of this refresh and drops the
    // product rankings built from the old list.
    static QCoro::Task<> saveVentas(Json list);
    // The same for the list as the summary builds it, written out on a
    // worker without making each line's buyer whole in memory first;
    // `comoJson`, when the caller made it, is what later reads get.
    // Without `comoJson` the list is kept as built, with its buyers' texts,
    // and made JSON only when a reader asks for it.
    static QCoro::Task<> saveVentas(VentasMensuales list, std::shared_ptr<const Json> comoJson = nullptr);
    // The list last stored as the summary built it, while the stored months
    // are still those and nobody has asked for its JSON: the home ranks from
    // it. None otherwise.
    struct VentasTipadas {
        VentasMensuales ventas;
        std::vector<std::string> clientesTexto;  // `ventas.clientesTexto()`
    };
    static QCoro::Task<std::shared_ptr<const VentasTipadas>> ventasTipadas();
    // Replaces (or adds) one month's record, keeping the list sorted newest
    // first. The list is kept one value per month, so only that month is
    // written (and the index of months when it is new). A record equal to
    // the stored one writes nothing and keeps the rankings.
    static QCoro::Task<> updateVentasMes(Json record);
    // True when the list is missing or its last full refresh is more than 24
    // whole hours old; true on any error.
    static QCoro::Task<bool> shouldUpdateVentas();

    // The ranking as a list, each entry with its buyers whole, however it
    // was stored.
    static QCoro::Task<Json> getProductosHistoricos();
    // The ranking as stored, for a reader that keeps it: the compact form
    // (see `RankingProductos::rankearCompacto`), or a whole list where one was
    // stored so; an empty list when none is.
    static QCoro::Task<Json> getProductosHistoricosGuardados();
    static QCoro::Task<> saveProductosHistoricos(Json list);
    // The ranking already written as JSON text: the list, or the compact
    // form the home ranks into (`RankingProductos::rankearCompacto`).
    static QCoro::Task<> saveProductosHistoricosTexto(std::string json);
    // The ranking's first ten as saved beside the ranking now stored; an
    // empty list when none was (the caller reads the whole ranking).
    static QCoro::Task<Json> getPrimerosProductosHistoricos();
    // Keeps the ten (as JSON text) beside the ranking saved last; nothing
    // when the ranking is gone or another save started meanwhile.
    static QCoro::Task<> savePrimerosProductosHistoricos(QByteArray diez);

    // The buyers of a sold-item record of the month `mes` (each month keeps
    // its buyers once; the item, their places). They are stored in plain
    // form, so they are read without deciphering: a plain Peruvian phone
    // beginning with "99" must not be de-obfuscated a second time.
    static std::vector<Cliente> clientesDeItem(const Json& mes, const Json& item);

    // A receipt the program read (a list's page, a detail, a write's
    // answer). One no longer counted by the month figures (annulled, or
    // deleted) may still be counted by its month as stored: that month is
    // marked, once per receipt and state, and stays marked (across a
    // restart) until a refresh that began after the mark is done. What the
    // program has not seen waits for the 24-hour rule. Never throw.
    static void reciboLeido(const Factura& factura);
    static void recibosLeidos(const std::vector<Factura>& facturas);
    // A receipt answered 404: its month is the one of `fecha`, or of the
    // receipt read under that id in this session; unknown, nothing is marked.
    static void reciboNoExiste(qint64 id, std::optional<QDateTime> fecha = std::nullopt);
    // The months marked (first day of each) and the newest mark's number,
    // taken before a refresh: what it settles when done.
    struct MarcasVistas {
        std::vector<QDate> meses;
        qint64 hasta = 0;
    };
    static MarcasVistas marcasVistas();
    static std::vector<QDate> mesesVistos();
    // Those months were refreshed: their marks up to `hasta` go (a mark made
    // while the refresh ran stays for the next). `todosAlDia` after every
    // month was read again.
    static void mesesAlDia(const MarcasVistas& marcas);
    static void todosAlDia(const MarcasVistas& marcas);
    // Preference key of the marks.
    static const QString kRecibosVistos;  // "ventas_recibos_vistos"

private:
    static QCoro::Task<> marcarVentasFrescas();
};
